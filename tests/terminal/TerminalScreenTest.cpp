/*
 * Checks the line store on its own: text goes in through appendToCurrent and newLine and comes
 * back through line and tailText. The last line is the one being assembled, so trimming the head
 * leaves it in place. Changes are announced by a signal, which nested UpdateScope objects gather
 * into a single one.
 */
#include "terminal/core/TerminalScreen.h"

#include <gtest/gtest.h>

namespace
{

void fill(TerminalScreen &s, const QList<QByteArray> &lines)
{
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            s.newLine();
        s.appendToCurrent(lines[i]);
    }
}

} // namespace

TEST(TerminalScreen, TailTextJoinsLastLinesWithCrLf)
{
    TerminalScreen s;
    fill(s, {"first", "sl ol 5.", "Password?"});
    EXPECT_EQ(s.tailText(1000), QByteArray("first\r\nsl ol 5.\r\nPassword?"));
    // The limit counts bytes of the joined text, breaks included: 2 for CR LF and 9 for
    // "Password?" make 11, so a limit of 12 reaches one byte into the line before.
    EXPECT_EQ(s.tailText(11), QByteArray("\r\nPassword?"));
    EXPECT_EQ(s.tailText(12), QByteArray(".\r\nPassword?"));
    EXPECT_EQ(s.tailText(0), QByteArray());
    s.newLine(); // an empty line being assembled
    EXPECT_EQ(s.tailText(3), QByteArray("?\r\n"));
}

TEST(TerminalScreen, RemovingFromTheHeadKeepsTheCurrentLineAndCounts)
{
    TerminalScreen s;
    fill(s, {"a", "b", "c", "d"});
    EXPECT_EQ(s.removeFirst(2), 2);
    EXPECT_EQ(s.lineCount(), 2);
    EXPECT_EQ(s.line(0), QByteArray("c"));
    EXPECT_EQ(s.removedLines(), 2u);
    // More than there are: only the current line stays.
    EXPECT_EQ(s.removeFirst(20), 1);
    EXPECT_EQ(s.lineCount(), 1);
    EXPECT_EQ(s.line(s.currentLine()), QByteArray("d"));
    EXPECT_EQ(s.removeFirst(20), 0);
    s.clear();
    EXPECT_EQ(s.lineCount(), 1);
    EXPECT_TRUE(s.line(0).isEmpty());
    // The count is not reset: the two trims gave 2 and 1, and clear adds the line "d" that it
    // drops.
    EXPECT_EQ(s.removedLines(), 4u);
}

TEST(TerminalScreen, TruncateAndChangeSignals)
{
    TerminalScreen s;
    int changes = 0;
    QObject::connect(&s, &TerminalScreen::changed, [&] { ++changes; });
    s.appendToCurrent("hello");
    s.truncateCurrent(2);
    EXPECT_EQ(s.line(0), QByteArray("he"));
    s.truncateCurrent(-5);
    EXPECT_TRUE(s.line(0).isEmpty());
    EXPECT_EQ(changes, 3);
    {
        TerminalScreen::UpdateScope outer(s);
        TerminalScreen::UpdateScope inner(s);
        s.appendToCurrent("x");
        s.newLine();
        s.appendToCurrent("y");
    }
    EXPECT_EQ(changes, 4); // one for the whole update
    {
        TerminalScreen::UpdateScope nothing(s);
        s.appendToCurrent(QByteArray());
    }
    EXPECT_EQ(changes, 4);
}
