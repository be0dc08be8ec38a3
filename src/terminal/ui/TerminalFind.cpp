/*
 * Searches the terminal screen's text and selects the match in the view. Find1Click resets the
 * start position and shows the dialog; the dialog's find signal then leads to FindDialog1Find,
 * which decodes the lines afresh, searches them as one text and turns the match back into lines
 * and columns.
 */
#include "terminal/ui/TerminalFind.h"

#include "common/core/Cp1251.h"
#include "common/core/Dialogs.h"
#include "terminal/core/TerminalScreen.h"
#include "terminal/ui/TerminalView.h"
#include "viewers/core/TextSearch.h"
#include "viewers/ui/FindDialog.h"

TerminalFind::TerminalFind(TerminalView *view, Dialogs &dialogs, QWidget *dialogParent)
    : QObject(view), view_(view), dialogs_(dialogs)
{
    FindDialog1 = new FindDialog(dialogParent);
    FindDialog1->setObjectName(QStringLiteral("FindDialog1"));
    connect(FindDialog1, &FindDialog::find, this, &TerminalFind::FindDialog1Find);
}

void TerminalFind::Find1Click()
{
    SearchPos = 0;
    FindDialog1->execute();
}

void TerminalFind::FindDialog1Find()
{
    const TerminalScreen *screen = view_->screen();
    if (!screen)
        return;
    QStringList lines;
    lines.reserve(screen->lineCount());
    for (int i = 0; i < screen->lineCount(); ++i)
        lines << DecodeCp1251(screen->line(i));
    const FindResult r = FindInText(JoinViewLines(lines), FindDialog1->findText(),
                                    FindDialog1->matchCase(), SearchPos, SearchEnding::Capture);
    if (!r.found) {
        dialogs_.error(r.message);
        return;
    }
    // The offsets count through the joined text, so both are mapped with the very list that was
    // searched.
    const LinePos from = LinePosOf(lines, r.selStart);
    const LinePos to = LinePosOf(lines, r.selStart + r.selLength);
    view_->selectRange(from.line, from.col, to.line, to.col);
    view_->setFocus();
}
