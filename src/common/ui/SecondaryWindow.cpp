#include "common/ui/SecondaryWindow.h"

#include <QCloseEvent>
#include <QEvent>

SecondaryWindow::SecondaryWindow(const QString &caption, QWidget *mainWindow)
    : QWidget(nullptr, Qt::Window), mainWindow_(mainWindow)
{
    setWindowTitle(caption);
    resize(800, 600);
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
