/*
 * Drives the terminal window's search the way a user does: fill the screen, type a text, press
 * Find Next, then look at the selection or the message shown. The rig joins a real screen, view
 * and find object with scripted dialogs, so the tests cover scrolling and screen trimming as well
 * as the text search itself.
 */
#include "terminal/ui/TerminalFind.h"
#include "ScriptedDialogs.h"
#include "terminal/core/TerminalScreen.h"
#include "terminal/ui/TerminalView.h"
#include "viewers/ui/FindDialog.h"

#include <QApplication>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace
{

struct FindRig {
    // The order of the members matters: find is built from view and dialogs, and on destruction it
    // goes first and the view goes before the screen it shows.
    TerminalScreen screen;
    TerminalView view;
    ScriptedDialogs dialogs;
    TerminalFind find{&view, dialogs, nullptr};
    FindRig()
    {
        view.setScreen(&screen);
        view.resize(640, 20 * view.lineHeight() + 4);
        view.show();
    }
    void lines(const QList<QByteArray> &ls)
    {
        for (const QByteArray &l : ls) {
            screen.appendToCurrent(l);
            screen.newLine();
        }
        view.catchUp();
    }
    void press(const QString &what)
    {
        find.FindDialog1->setFindText(what);
        find.FindDialog1Find();
        // Lets pending events run, so that the checks see the view after it has settled.
        QApplication::processEvents();
    }
};

} // namespace

TEST(TerminalFind, SelectsOnLaterLinesAndScrollsIntoSight)
{
    FindRig r;
    QList<QByteArray> ls;
    for (int i = 0; i < 200; ++i)
        ls << (i == 37    ? QByteArray("x ALM 12 here")
               : i == 150 ? QByteArray("alm 12 again")
                          : "line " + QByteArray::number(i));
    r.lines(ls);
    r.find.Find1Click();
    r.press("ALM 12");
    EXPECT_EQ(r.view.selectedText(), QStringLiteral("ALM 12"));
    const int first = r.view.firstVisibleLine();
    EXPECT_LE(first, 37);
    EXPECT_GT(first + r.view.visibleLines(), 37);
    r.press("ALM 12");
    EXPECT_EQ(r.view.selectedText(), QStringLiteral("alm 12"));
    r.press("ALM 12");
    EXPECT_EQ(r.dialogs.shown.last(),
              QStringLiteral("error: There are no further occurences of \"ALM 12\" in Capture."));
    // A match across a line end selects both pieces.
    r.find.Find1Click();
    r.press("here\r\nline");
    EXPECT_EQ(r.view.selectedText(), QStringLiteral("here\r\nline"));
}

TEST(TerminalFind, TrimmedScreenIsNoFurther)
{
    FindRig r;
    r.lines({"aaa", "bbb", "target", "ccc"});
    r.find.Find1Click();
    r.press("target");
    // "target" starts at 3 + 2 + 3 + 2 = 10, counting two characters for each line break, and
    // SearchPos is one more than the start of the match. 0 is kept for a search from the top.
    EXPECT_EQ(r.find.SearchPos, 11);
    // The oldest lines go; the last match now lies past the end.
    r.screen.removeFirst(4);
    r.view.catchUp();
    r.press("target");
    EXPECT_EQ(r.dialogs.shown.last(),
              QStringLiteral("error: There are no further occurences of \"target\" in Capture."));
    EXPECT_EQ(r.find.SearchPos, 0);
}
