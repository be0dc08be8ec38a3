/*
 * Shows, restores and closes a top-level window beside the main one. launch() sets the open flag
 * and closeEvent() clears it; minimising leaves it set. Closing or minimising activates the main
 * window, if there is one.
 */
#include "common/ui/SecondaryWindow.h"

#include "common/ui/QtDialogs.h"

#include <QCloseEvent>
#include <QEvent>

SecondaryWindow::SecondaryWindow(const QString &caption, QWidget *mainWindow)
    : QWidget(nullptr, Qt::Window), mainWindow_(mainWindow)
{
    setWindowTitle(caption);
    resize(800, 600);
}

// Defined here, where QtDialogs.h makes Dialogs complete for the unique_ptr.
SecondaryWindow::~SecondaryWindow() = default;

Dialogs &SecondaryWindow::dialogs()
{
    if (dialogs_)
        return *dialogs_;
    if (!ownDialogs_)
        ownDialogs_ = std::make_unique<QtDialogs>(this);
    return *ownDialogs_;
}

void SecondaryWindow::launch()
{
    show();
    Tag = 1;
    // launchedAgain() runs here even on the first launch; in the maximised case only when no state
    // change was needed.
    if (!opensMaximized_) {
        if (isMinimized())
            showNormal();
        raise();
        activateWindow();
        launchedAgain();
        return;
    }
    raise();
    // A window minimised from maximised still carries the maximised state:
    // it is brought back, not reset.
    if (isMinimized() || !isMaximized())
        showMaximized();
    else
        launchedAgain();
}

void SecondaryWindow::closeEvent(QCloseEvent *e)
{
    Tag = 0;
    e->accept();
    if (mainWindow_)
        mainWindow_->activateWindow();
}

void SecondaryWindow::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange && isMinimized() && mainWindow_)
        mainWindow_->activateWindow();
}
