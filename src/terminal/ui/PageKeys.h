#pragma once
// The keys that move between the main window's pages from wherever the
// focus is: Ctrl+Tab and Ctrl+PgDn go to the next page, Ctrl+Shift+Tab and
// Ctrl+PgUp to the one before, round the ends, passing over disabled pages.
// They are taken before the focused control sees them: the terminal sends
// every key to the exchange (Tab alone still goes there), and the tables
// and edits of the other pages would keep Ctrl+Tab for themselves. Keys in
// other windows (a dialog, a viewer) are left alone.

#include <QObject>

class QTabWidget;
class QWidget;

class PageKeys : public QObject
{
public:
    PageKeys(QTabWidget *pages, QWidget *window);

    // +1 next page, -1 the one before, 0 not a page key.
    static int Step(int key, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTabWidget *pages_;
    QWidget *window_;
};
