/*
 * Covers the streaming line search and the search over a range of days built for the archive
 * folders. LineMatcher takes bytes in pieces, reports each matching line once with its zero-based
 * number, and needs finish for a last line without an end. Most checks repeat one text cut in two
 * at every byte, since a cut may fall inside the needle or a line end. Line numbers must agree
 * with ArchiveText, so that a hit can be found in the window.
 */
#include "viewers/core/ArchiveSearch.h"
#include "viewers/core/ArchiveText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// Gives each hit as "line:text". Latin-1 maps every byte to one character, so code page 1251 bytes
// survive the comparison unchanged. A split of 0 or less feeds the text in one piece.
QStringList hitsOf(const QByteArray &text, const QByteArray &needle, bool matchCase, int split)
{
    LineMatcher m(needle, matchCase);
    QStringList out;
    const auto onHit = [&](qint64 line, const QByteArray &l) {
        out << QString::number(line) + ":" + QString::fromLatin1(l);
    };
    if (split <= 0) {
        m.feed(text.constData(), text.size(), onHit);
    } else {
        m.feed(text.constData(), split, onHit);
        m.feed(text.constData() + split, text.size() - split, onHit);
    }
    // "end ALM 12" has no line end, so it can only be reported once the matcher knows that no more
    // bytes follow.
    m.finish(onHit);
    return out;
}

} // namespace

TEST(LineMatcher, LinesWholeAndSplitAtEveryByte)
{
    const QByteArray text = "10:00 ALM 12 clock\r\nok\r\nalm 12 and ALM 12 twice\r\n\r\nend ALM 12";
    const QStringList folded = {"0:10:00 ALM 12 clock", "2:alm 12 and ALM 12 twice",
                                "4:end ALM 12"};
    const QStringList exact = {"0:10:00 ALM 12 clock", "2:alm 12 and ALM 12 twice", "4:end ALM 12"};
    for (int split = 0; split < text.size(); ++split) {
        EXPECT_EQ(hitsOf(text, "Alm 12", false, split), folded) << split;
        EXPECT_EQ(hitsOf(text, "ALM 12", true, split), exact) << split;
        EXPECT_EQ(hitsOf(text, "alm 12", true, split), QStringList{"2:alm 12 and ALM 12 twice"})
            << split;
        // Letters only: searched through a folded copy.
        EXPECT_EQ(hitsOf(text, "CLOCK", false, split), QStringList{"0:10:00 ALM 12 clock"})
            << split;
        EXPECT_EQ(hitsOf(text, "Twice", false, split), QStringList{"2:alm 12 and ALM 12 twice"})
            << split;
        // A letter-free piece in the middle of the text.
        EXPECT_EQ(hitsOf(text, "m 12 A", false, split), QStringList{"2:alm 12 and ALM 12 twice"})
            << split;
    }
    // Cyrillic in code page 1251 is not folded.
    EXPECT_EQ(hitsOf("\xc0\xc2\xd0\r\n\xe0\xe2\xf0\r\n", "\xe0\xe2\xf0", false, 0),
              QStringList{QString::fromLatin1("1:\xe0\xe2\xf0")});
}

TEST(LineMatcher, CountsLinesAsTheArchiveWindowCutsThem)
{
    // CR LF, a progress line overwritten with lone CRs, CR CR LF, LF alone,
    // two lone CRs, and a lone CR at the very end.
    const QByteArray text = "08:00 start\r\n50%\r100%\rALM 12 one\r\r\nx\nALM 12 two\r\n\r\r"
                            "ALM 12 three\r";
    const QStringList expected = {"3:ALM 12 one", "5:ALM 12 two", "8:ALM 12 three"};
    // The window shows these lines at these numbers.
    const ArchiveText shown(text);
    for (const QString &hit : expected) {
        // The part before the first colon is the number; the rest of the hit is the line's text.
        const int line = hit.section(':', 0, 0).toInt();
        EXPECT_EQ(QString::fromLatin1(shown.line(line)), hit.section(':', 1)) << line;
    }
    for (int split = 0; split < text.size(); ++split) {
        EXPECT_EQ(hitsOf(text, "ALM 12", true, split), expected) << split;
        EXPECT_EQ(hitsOf(text, "alm 12", false, split), expected) << split;
        EXPECT_EQ(hitsOf(text, "T", false, split),
                  QStringList({"0:08:00 start", "5:ALM 12 two", "8:ALM 12 three"}))
            << split;
    }
    // A text of lone CRs only is counted line by line too.
    EXPECT_EQ(hitsOf("a\rb\rc hit\rd", "hit", true, 3), QStringList{"2:c hit"});
}

TEST(ArchiveSearch, DaysOfARange)
{
    QTemporaryDir dir;
    // A failed ASSERT leaves only this lambda, not the test. The file is closed, and so flushed,
    // when f goes out of scope.
    const auto put = [&](const QString &rel, const QByteArray &bytes) {
        const QString path = dir.path() + "/" + rel;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    put("archive/2007/02/28-02-07.CAP", "ALM 07 TRUNK GROUP ALL BUSY 23:59:58\r\n");
    put("archive/2007/03/01-03-07.CAP", "quiet\r\n");
    put("archive/2007/03/05-03-07.BAK", "first\r\n");
    put("archive/2007/03/05-03-07.CAP", "x\r\n08:15 alm 07 trunk group all busy\r\n");
    put("archive/2007/03/09-03-07.CAP", "ALM 07 out of range\r\n");
    // The range covers both ends and crosses a month. Days without files are passed over, and 9
    // March lies just outside.
    ArchiveSearchOptions o;
    o.from = QDate(2007, 2, 27);
    o.to = QDate(2007, 3, 8);
    o.text = "ALM 07";
    const ArchiveSearchResult r = SearchArchive(dir.path(), o);
    ASSERT_EQ(r.hits.size(), 2);
    EXPECT_EQ(r.hits[0].date, QDate(2007, 2, 28));
    EXPECT_EQ(r.hits[0].line, 0);
    EXPECT_EQ(r.hits[0].time, QStringLiteral("23:59:58"));
    // Line numbers count through the joined files of the day (BAK first).
    EXPECT_EQ(r.hits[1].date, QDate(2007, 3, 5));
    EXPECT_EQ(r.hits[1].line, 2);
    EXPECT_EQ(r.hits[1].time, QStringLiteral("08:15"));
    EXPECT_EQ(r.hits[1].text, QStringLiteral("08:15 alm 07 trunk group all busy"));
    // 28 February and 1 March have one file each and 5 March has two; files without a hit count
    // too.
    EXPECT_EQ(r.filesRead, 4);
    EXPECT_EQ(r.matchingLines, 2);

    o.maxHits = 1;
    const ArchiveSearchResult capped = SearchArchive(dir.path(), o);
    EXPECT_EQ(capped.hits.size(), 1);
    // The cap limits only the stored hits; matching lines are still counted to the end.
    EXPECT_EQ(capped.matchingLines, 2);
}
