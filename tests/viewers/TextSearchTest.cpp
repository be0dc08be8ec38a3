/*
 * Checks the text search behind Find Next, and the helpers that turn a text offset into a line and
 * column or a selection into lines. The searches keep their place in a position owned by the
 * caller: 0 means from the top, a match moves it on, and a miss sets it back to 0. That position
 * also decides the message, since a miss after a match says "no further" and a miss from the top
 * says "Could not find".
 */
#include "viewers/core/TextSearch.h"

#include <gtest/gtest.h>

namespace
{

// Presses Find Next as often as presses says and records what each press
// selected ("@start") or the message it showed.
QStringList presses(const QString &text, const QString &what, bool matchCase, int count,
                    const QString &ending = SearchEnding::Archive)
{
    QStringList out;
    // Shared by all presses of one call, so each press goes on where the last one stopped.
    int pos = 0;
    for (int i = 0; i < count; ++i) {
        const FindResult r = FindInText(text, what, matchCase, pos, ending);
        out << (r.found ? QStringLiteral("@%1+%2").arg(r.selStart).arg(r.selLength) : r.message);
    }
    return out;
}

} // namespace

TEST(FindInText, PressTables)
{
    struct Case {
        const char *name;
        QString text, what;
        bool matchCase;
        int count;
        QString ending;
        // One entry for each press, so the list is as long as count.
        QStringList expected;
    };
    // With case matched, "ALARM" in the first row is no hit, and the press after the message
    // starts from the top again. Folded, it is found at 10, the length of "alarm on; ". In "aaaa"
    // the second hit for "aa" is at 2, not 1, because the search goes on behind the whole match.
    // Folding covers Latin letters only, so the lower-case Cyrillic word is first found at 6 + 1 =
    // 7.
    const QList<Case> cases = {
        {"a word twice, then the end, then the top again",
         "alarm on; ALARM off",
         "alarm",
         true,
         4,
         SearchEnding::Capture,
         {"@0+5", "There are no further occurences of \"alarm\" in Capture.", "@0+5",
          "There are no further occurences of \"alarm\" in Capture."}},
        {"folded Latin",
         "alarm on; ALARM off",
         "Alarm",
         false,
         3,
         SearchEnding::Archive,
         {"@0+5", "@10+5", "There are no further occurences of \"Alarm\" in Archive."}},
        {"absent",
         "alarm",
         "fan",
         false,
         1,
         SearchEnding::Document,
         {"Could not find \"fan\" in Document."}},
        {"no overlap",
         "aaaa",
         "aa",
         true,
         3,
         SearchEnding::Archive,
         {"@0+2", "@2+2", "There are no further occurences of \"aa\" in Archive."}},
        {"Cyrillic is not folded",
         QStringLiteral("АВАРИЯ авария"),
         QStringLiteral("авария"),
         false,
         2,
         SearchEnding::Archive,
         {"@7+6", "There are no further occurences of \"авария\" in Archive."}},
        {"Cyrillic exact",
         QStringLiteral("АВАРИЯ авария"),
         QStringLiteral("АВАРИЯ"),
         false,
         1,
         SearchEnding::Archive,
         {"@0+6"}},
        {"an empty text is never found",
         "abc",
         "",
         false,
         2,
         SearchEnding::Capture,
         {"Could not find \"\" in Capture.", "Could not find \"\" in Capture."}},
        {"match at the very end",
         "xxab",
         "ab",
         true,
         2,
         SearchEnding::Archive,
         {"@2+2", "There are no further occurences of \"ab\" in Archive."}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(presses(c.text, c.what, c.matchCase, c.count, c.ending), c.expected) << c.name;
}

TEST(FindInText, MatchOnALaterLineIsExact)
{
    const QStringList lines = {"first line", "", "x E0 here"};
    const QString text = JoinViewLines(lines);
    int pos = 0;
    const FindResult r = FindInText(text, "E0", true, pos, SearchEnding::Capture);
    ASSERT_TRUE(r.found);
    // 10 + 2 + 0 + 2 + 2: each line break counts two characters.
    EXPECT_EQ(r.selStart, 16);
    // One more than selStart, so that a match at offset 0 also leaves a position other than 0.
    EXPECT_EQ(pos, 17);
    EXPECT_EQ(LinePosOf(lines, r.selStart), (LinePos{2, 2}));
    EXPECT_EQ(LinePosOf(lines, r.selStart + r.selLength), (LinePos{2, 4}));
    EXPECT_EQ(LinePosOf(lines, 10), (LinePos{0, 10}));
    EXPECT_EQ(LinePosOf(lines, 12), (LinePos{1, 0}));
}

TEST(FindInText, PositionBeyondAShrunkText)
{
    // The terminal dropped its oldest lines since the last match.
    int pos = 500;
    // The word is there at offset 6, but 500 lies past the end of the text. The answer is a miss
    // that resets the position, so the next press finds the word.
    const FindResult r = FindInText("short text", "text", false, pos, SearchEnding::Capture);
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.message, QStringLiteral("There are no further occurences of \"text\" in Capture."));
    EXPECT_EQ(pos, 0);
}

TEST(SelectionToLines, Cases)
{
    // CR LF and a lone LF both end a line. A break at the very end adds no empty line after it, so
    // "\n" is one empty line while an empty selection gives none.
    EXPECT_EQ(SelectionToLines("a\r\n\r\nb"), QStringList({"a", "", "b"}));
    EXPECT_EQ(SelectionToLines("a\nb\n"), QStringList({"a", "b"}));
    EXPECT_EQ(SelectionToLines(""), QStringList());
    EXPECT_EQ(SelectionToLines("\n"), QStringList({""}));
}

TEST(FindInContents, MessagesAndRestart)
{
    const QStringList lines = {"a.mod -> ALARMS", "b.mod -> Fans", "c.mod -> alarm codes"};
    int pos = 0;
    QString msg;
    EXPECT_EQ(FindInContents(lines, "Alarm", pos, msg), 0);
    EXPECT_EQ(FindInContents(lines, "Alarm", pos, msg), 2);
    EXPECT_EQ(FindInContents(lines, "Alarm", pos, msg), -1);
    EXPECT_EQ(msg, QStringLiteral("There are no further occurences of \"Alarm\" in Contents."));
    EXPECT_EQ(FindInContents(lines, "Alarm", pos, msg), 0);
    // The last hit left a position other than 0, with which the miss below would read "no
    // further".
    pos = 0;
    EXPECT_EQ(FindInContents(lines, "pump", pos, msg), -1);
    EXPECT_EQ(msg, QStringLiteral("Could not find \"pump\" in Contents."));
    EXPECT_EQ(FindInContents(lines, "", pos, msg), -1);
    EXPECT_EQ(msg, QStringLiteral("Could not find \"\" in Contents."));
}
