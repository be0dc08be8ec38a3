#pragma once
// A window that lives for the whole run next to the main window, hidden
// until the main window's launcher shows it. Its tag is its open flag: the
// main window sets it to 1 when it shows the window, the window clears it
// when closed; closing or minimising it gives the focus back to the main
// window. Its message boxes are the ones it is given (the main window's, a
// test's), else its own on screen.

#include <QWidget>
#include <memory>

class Dialogs;

class SecondaryWindow : public QWidget
{
    Q_OBJECT
public:
    explicit SecondaryWindow(const QString &caption, QWidget *mainWindow);
    ~SecondaryWindow() override;

    int Tag = 0;

    // The message boxes to use; null: its own.
    void setDialogs(Dialogs *dialogs) { dialogs_ = dialogs; }

    // The main window's launcher: the window is shown and marked open. A
    // window that opens maximised is brought back maximised from the task
    // bar or from a normal size, its content kept; one already shown
    // maximised starts afresh (launchedAgain). A window that opens at its
    // own size is brought back to it and refreshed every time.
    void launch();

protected:
    Dialogs &dialogs();
    // What a launch does to a window already shown (see launch()).
    virtual void launchedAgain() {}
    void setOpensMaximized(bool maximized) { opensMaximized_ = maximized; }

    void closeEvent(QCloseEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    QWidget *mainWindow_;
    bool opensMaximized_ = true;
    Dialogs *dialogs_ = nullptr;
    std::unique_ptr<Dialogs> ownDialogs_;
};
