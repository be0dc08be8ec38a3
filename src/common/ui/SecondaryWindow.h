#pragma once
// A window that lives for the whole run next to the main window, hidden
// until the main window's launcher shows it. Its tag is its open flag: the
// main window sets it to 1 when it shows the window, the window clears it
// when closed; closing or minimising it gives the focus back to the main
// window.

#include <QWidget>

class SecondaryWindow : public QWidget
{
    Q_OBJECT
public:
    explicit SecondaryWindow(const QString &caption, QWidget *mainWindow);

    int Tag = 0;

protected:
    void closeEvent(QCloseEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    QWidget *mainWindow_;
};
