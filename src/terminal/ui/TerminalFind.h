#pragma once
// "Find" on the terminal screen: the shared find dialog searching the
// screen's text (its lines joined by CR LF) from the last match on, the
// match selected in the view and scrolled into sight. The screen may grow or
// drop its oldest lines between two presses; each press searches the text
// present at that moment.

#include <QObject>

class Dialogs;
class FindDialog;
class TerminalView;
class QWidget;

class TerminalFind : public QObject
{
    Q_OBJECT
public:
    TerminalFind(TerminalView *view, Dialogs &dialogs, QWidget *dialogParent);

    // "Find" in the terminal's menu: from the top again, dialog shown.
    void Find1Click();
    // The dialog's Find Next.
    void FindDialog1Find();

    FindDialog *FindDialog1 = nullptr;
    int SearchPos = 0;

private:
    TerminalView *view_;
    Dialogs &dialogs_;
};
