/*
 * Holds ArchiveText, which keeps the raw bytes with an index of line starts, to the behaviour of
 * the plain string functions. The reference is the decoded lines joined by CR LF; JoinViewLines,
 * LinePosOf and FindInText work on that string, and the class must give the same answers from the
 * bytes. Positions therefore always count two characters for a line break, whatever bytes stood
 * there.
 */
#include "viewers/core/ArchiveText.h"
#include "common/core/Cp1251.h"
#include "viewers/core/TextSearch.h"

#include <gtest/gtest.h>

namespace
{

QStringList linesOf(const ArchiveText &t)
{
    QStringList out;
    for (int i = 0; i < t.lineCount(); ++i)
        out << DecodeCp1251(t.line(i));
    return out;
}

// The text as the search always saw it: the lines joined by CR LF, a NUL
// shown as its sign.
QString joinedAsShown(const ArchiveText &t)
{
    // NUL becomes U+2400, one character for one, so positions do not shift and a search for the
    // sign can find a NUL.
    QStringList ls = linesOf(t);
    for (QString &l : ls)
        l.replace(QChar(0), QChar(0x2400));
    return JoinViewLines(ls);
}

} // namespace

TEST(ArchiveText, LineIndexOverEveryKindOfLineEnd)
{
    struct Case {
        QByteArray bytes;
        QStringList lines;
        // Where each line starts in the joined text. For "ab\ncd" the second line starts at 4, not
        // 3, because the single LF counts as two.
        QList<qint64> joined;
        int longest;
    };
    // A text always has at least one line, and an end at the very end opens a further empty one:
    // "\n" gives two empty lines.
    const QList<Case> cases = {
        {"", {""}, {0}, 0},
        {"a\r\nb\r\n", {"a", "b", ""}, {0, 3, 6}, 1},
        {"ab\ncd", {"ab", "cd"}, {0, 4}, 2},
        {"ab\ncd\r\nef", {"ab", "cd", "ef"}, {0, 4, 8}, 2},
        {"a\r\n\r\nbbb\n", {"a", "", "bbb", ""}, {0, 3, 5, 10}, 3},
        // A lone CR ends a line too; CR CR LF is one end, CR CR CR LF two.
        {"a\rb\r\r\nc", {"a", "b", "c"}, {0, 3, 6}, 1},
        {"a\r\r\r\nb\r", {"a", "", "b", ""}, {0, 3, 5, 8}, 1},
        {"\n", {"", ""}, {0, 2}, 0},
        {QByteArray("x\0y\x1az\r\n\x1a", 8),
         {QString::fromLatin1("x\0y\x1az", 5), QStringLiteral("\x1a")},
         {0, 7},
         5},
    };
    for (const Case &c : cases) {
        const ArchiveText t(c.bytes);
        SCOPED_TRACE(c.bytes.toStdString());
        EXPECT_EQ(linesOf(t), c.lines);
        QList<qint64> joined;
        for (int i = 0; i < t.lineCount(); ++i)
            joined << t.joinedStart(i);
        EXPECT_EQ(joined, c.joined);
        EXPECT_EQ(t.longestLine(), c.longest);
        // The loop below also takes the position just past the last character, and those between
        // the CR and LF of a break.
        EXPECT_EQ(t.joinedSize(), JoinViewLines(c.lines).size());
        // Every joined position maps as LinePosOf maps it.
        for (qint64 p = 0; p <= t.joinedSize(); ++p)
            EXPECT_EQ(t.linePosOf(p), LinePosOf(c.lines, int(p))) << p;
    }
    // The bytes are kept as they came, NUL and 0x1A included.
    const QByteArray raw("x\0y\x1a", 4);
    EXPECT_EQ(ArchiveText(raw).bytes(), raw);
    EXPECT_EQ(ArchiveText(raw).line(0), raw);
}

TEST(ArchiveText, FindGivesWhatTheJoinedTextSearchGives)
{
    struct Case {
        QByteArray bytes;
        QString what;
        bool matchCase;
        int startPos; // SearchPos before the first press
    };
    // The same word in three case forms, so that folding of Cyrillic letters is compared too.
    const QByteArray cyr = EncodeCp1251(QStringLiteral("Авария АВАРИЯ авария"));
    // The character outside code page 1251 is searched in "abc?" as well, since a needle reduced
    // to a question mark would give a false hit there. The empty needle and the bracket are odd
    // ones for a byte search.
    const QList<Case> cases = {
        {"aaaa", "aa", false, 0},
        {"first\r\n\r\nALM 12 clock\r\nalm 12 again\r\n", "ALM 12", false, 0},
        {"first\r\n\r\nALM 12 clock\r\nalm 12 again\r\n", "alm 12", true, 0},
        {"x ALM\ny alm\rz Alm\r\nAlm", "alm", false, 0},
        {"x ALM\ny alm\rz Alm\r\nAlm", "Alm", true, 0},
        {"ab\nab\nab", "b", false, 0},
        {"end", "end", false, 0},
        {"end\n", "d", false, 0},
        {cyr + "\r\n" + cyr, QStringLiteral("авария"), false, 0},
        {cyr, QStringLiteral("АВАРИЯ"), true, 0},
        {"nothing here", "ALM", false, 0},
        {"abc", "", false, 0},
        {"abc", QStringLiteral("中"), false, 0},
        {"abc?", QStringLiteral("中"), false, 0},
        {QByteArray("a\0b\r\nc\0d", 8), QStringLiteral("\u2400"), false, 0},
        {"zAzaz", "Z", false, 0},
        {"[bracket] [BRACKET]", "[b", false, 0},
        // A position past a shrunk text, and one inside a line break.
        {"ab\r\nab", "ab", false, 1000},
        {"ab\ncd\nab", "ab", false, 2},
        {"ab\r\ncd\r\nab", "b", false, 3},
        {"a\r\r\nb\rab\r\r\r\nxab", "ab", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.bytes + " / " + c.what.toUtf8()).toStdString());
        const ArchiveText t(c.bytes);
        const QString joined = joinedAsShown(t);
        // Each search moves its own position, so a difference in one press would carry on into the
        // next ones.
        int posOld = c.startPos, posNew = c.startPos;
        // Six presses are more than the matches in any of these texts, so the step from the last
        // match to "not found" is covered, and the presses after it.
        for (int press = 0; press < 6; ++press) {
            const FindResult a =
                FindInText(joined, c.what, c.matchCase, posOld, SearchEnding::Archive);
            const FindResult b = t.find(c.what, c.matchCase, posNew, SearchEnding::Archive);
            EXPECT_EQ(b.found, a.found) << press;
            EXPECT_EQ(b.selStart, a.selStart) << press;
            EXPECT_EQ(b.selLength, a.selLength) << press;
            EXPECT_EQ(b.message, a.message) << press;
            EXPECT_EQ(posNew, posOld) << press;
        }
    }
    // The presses themselves, for one text: "aa" in "aaaa" finds 1 and 3.
    const ArchiveText t("aaaa");
    int pos = 0;
    EXPECT_EQ(t.find("aa", false, pos, SearchEnding::Archive).selStart, 0);
    // The search goes on after the whole match, not one character further, so the overlapping
    // match at 1 is skipped.
    EXPECT_EQ(t.find("aa", false, pos, SearchEnding::Archive).selStart, 2);
    const FindResult none = t.find("aa", false, pos, SearchEnding::Archive);
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.message,
              QStringLiteral("There are no further occurences of \"aa\" in Archive."));
}
