#include "viewers/core/ArchiveTimes.h"
#include "common/core/ArchiveLayout.h"
#include "common/core/LineBreaks.h"
#include "common/core/LineTimes.h"
#include "viewers/core/ArchiveFiles.h"
#include "viewers/core/ArchiveSearch.h"
#include "viewers/core/ArchiveText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

void put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// The archive window reads the record before the text and places it after;
// that must give what reading it for the opened text gives: on a day joined
// after a kept copy (a CR LF cut by the join among them), and with a record
// that names lines past the capture's end.
TEST(ArchiveTimes, RecordReadFirstAndPlacedGivesWhatLoadGives)
{
    const QDate day(2007, 3, 5);
    struct Case {
        const char *name;
        QByteArray bak, cap;
        qint64 recordLines;
    };
    const Case cases[] = {
        {"capture only", {}, "a\r\nb\r\nc\r\n", 3},
        {"joined after a copy", "copy one\r\ncopy two\r\n", "a\r\nb\rc\nd\r\n", 4},
        {"CR LF cut by the join", "copy\r", "\na\r\nb\r\n", 3},
        {"record past the capture's end", "copy\r\n", "a\r\nb\r\n", 40},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        if (!c.bak.isEmpty())
            put(ArchiveLayout::captureFolder(dir.path(), day) + "/05-03-07.BAK", c.bak);
        put(ArchiveLayout::capturePath(dir.path(), day), c.cap);
        std::vector<qint32> ms;
        for (qint64 i = 0; i < c.recordLines; ++i)
            ms.push_back(qint32(3600000 + 250 * i));
        LineTimesWriter w;
        ASSERT_EQ(w.open(LineTimes::path(dir.path(), day), 0), QString()) << c.name;
        ASSERT_EQ(w.append(ms.data(), qsizetype(ms.size())), QString()) << c.name;
        w.close();

        const QByteArray record = ArchiveTimes::readRecord(dir.path(), day);
        const ArchiveOpenResult r =
            OpenArchive(dir.path(), ArchiveKind::Capture, day, [](const QString &) {});
        ASSERT_EQ(r.outcome, ArchiveOpenResult::Opened) << c.name;
        for (const qint64 lineCount : {qint64(-1), qint64(r.text.size() + 1)}) {
            const ArchiveTimes want =
                ArchiveTimes::load(dir.path(), day, r.text, r.captureOffset, lineCount);
            const ArchiveTimes got =
                ArchiveTimes::place(record, r.text, r.captureOffset, lineCount);
            ASSERT_FALSE(want.isEmpty()) << c.name;
            EXPECT_EQ(got.firstLine(), want.firstLine()) << c.name;
            for (qint64 l = -2; l < qint64(r.text.size()) + 50; ++l)
                ASSERT_EQ(got.at(l), want.at(l)) << c.name << " line " << l;
            for (const qint32 when : {0, 3600000, 3600500, 3610000, 86399999})
                EXPECT_EQ(got.firstAtOrAfter(when), want.firstAtOrAfter(when))
                    << c.name << " at " << when;
        }
    }
}

// The window's first paint asks for the lines in view: only the part of the
// record that holds them is decoded, and the rest when a later line, Go to
// Time or the question whether there are times at all needs it.
TEST(ArchiveTimes, LinesInViewDecodeOnlyTheirPartOfTheRecord)
{
    const QDate day(2007, 3, 5);
    QTemporaryDir dir;
    QByteArray cap;
    std::vector<qint32> ms;
    for (int i = 0; i < 5000; ++i) {
        cap += "line " + QByteArray::number(i) + "\r\n";
        ms.push_back(3600000 + 40 * i);
    }
    put(ArchiveLayout::captureFolder(dir.path(), day) + "/05-03-07.BAK", "copy\r\n");
    put(ArchiveLayout::capturePath(dir.path(), day), cap);
    LineTimesWriter w;
    ASSERT_EQ(w.open(LineTimes::path(dir.path(), day), 0), QString());
    ASSERT_EQ(w.append(ms.data(), qsizetype(ms.size())), QString());
    w.close();
    const ArchiveOpenResult r =
        OpenArchive(dir.path(), ArchiveKind::Capture, day, [](const QString &) {});
    const ArchiveTimes t = ArchiveTimes::place(ArchiveTimes::readRecord(dir.path(), day), r.text,
                                               r.captureOffset, r.text.size() + 1);
    ASSERT_EQ(t.parts(), 5); // an anchor every 1024 lines
    for (qint64 l = 0; l < 40; ++l)
        ASSERT_EQ(t.at(l), l == 0 ? LineTimes::None : 3600000 + 40 * (l - 1)) << l;
    EXPECT_EQ(t.partsRead(), 1);
    EXPECT_EQ(t.at(2500), 3600000 + 40 * 2499);
    EXPECT_EQ(t.partsRead(), 3);
    EXPECT_FALSE(t.isEmpty());
    EXPECT_EQ(t.partsRead(), 5);
}

// A kept copy joined before the day's capture file can end inside a line
// break that the capture's first bytes finish (the CR of a CR LF, of a
// CR CR LF, or a CR that the capture's CR LF takes in). Whatever the seam,
// every line of the capture, in the window and in the archive-wide find,
// has its own recorded time; the copy's lines have none, but for the one
// whose line end the capture's first line end finished, which ended then.
TEST(ArchiveTimes, EveryLineKeepsItsOwnTimeWhateverTheSeamOfTheJoin)
{
    const QDate day(2007, 3, 5);
    const QString ended = QStringLiteral("09:59:00.000"); // the capture's first line end
    const struct {
        const char *name;
        QByteArray bakEnd, capStart;
        bool endedByCapture; // the copy's last line
    } seams[] = {
        {"copy ends in CR, capture starts with LF", "\r", "\n", true},
        {"copy ends in CR CR, capture starts with LF", "\r\r", "\n", true},
        {"copy ends in CR, capture starts with CR LF", "\r", "\r\n", true},
        {"copy ends in a lone CR", "\r", "", false},
        {"copy ends in CR CR, capture starts with a line", "\r\r", "", false},
        {"copy ends in CR LF, capture starts with LF", "\r\n", "\n", false},
        {"copy ends inside a line, capture starts with LF", "", "\n", true},
        {"copy ends inside a line", "", "", false}, // one line with the capture's first
    };
    for (const auto &s : seams) {
        QTemporaryDir dir;
        const QByteArray bak = "ALM copy one\r\nALM copy two" + s.bakEnd;
        const QByteArray cap = s.capStart + "ALM cap 1\r\nALM cap 2\r\nALM cap 3\r\n";
        put(ArchiveLayout::captureFolder(dir.path(), day) + "/05-03-07.BAK", bak);
        put(ArchiveLayout::capturePath(dir.path(), day), cap);
        // The record numbers the capture's lines as it counts them alone:
        // "ALM cap k" arrived at 10:0k-1:00, a line before them at 09:59.
        const qint64 capLines = CountLineBreaks(cap.constData(), cap.size());
        std::vector<qint32> ms;
        for (qint64 i = 0; i < capLines; ++i)
            ms.push_back(qint32(36000000 + 60000 * (i - (capLines - 3))));
        LineTimesWriter w;
        ASSERT_EQ(w.open(LineTimes::path(dir.path(), day), 0), QString()) << s.name;
        ASSERT_EQ(w.append(ms.data(), qsizetype(ms.size())), QString()) << s.name;
        w.close();
        const auto wanted = [&](const QString &text) {
            const qsizetype at = text.indexOf(QStringLiteral("ALM cap "));
            if (at >= 0)
                return LineTimes::text(36000000 + 60000 * (text.mid(at + 8, 1).toInt() - 1));
            return text.contains("copy two") && s.endedByCapture ? ended : QString();
        };

        const ArchiveOpenResult r =
            OpenArchive(dir.path(), ArchiveKind::Capture, day, [](const QString &) {});
        ASSERT_EQ(r.outcome, ArchiveOpenResult::Opened) << s.name;
        const ArchiveTimes times = ArchiveTimes::load(dir.path(), day, r.text, r.captureOffset);
        ArchiveText text;
        text.setBytes(r.text);
        int seen = 0;
        for (int l = 0; l < text.lineCount(); ++l) {
            const QString line = QString::fromLatin1(text.line(l));
            seen += line.contains("ALM cap");
            if (line.contains("ALM"))
                EXPECT_EQ(LineTimes::text(times.at(l)).toStdString(), wanted(line).toStdString())
                    << s.name << ": window, line " << l << " " << line.toStdString();
        }
        EXPECT_EQ(seen, 3) << s.name;

        ArchiveSearchOptions o;
        o.from = o.to = day;
        o.text = "ALM";
        const ArchiveSearchResult found = SearchArchive(dir.path(), o);
        ASSERT_EQ(found.hits.size(), s.bakEnd.isEmpty() && s.capStart.isEmpty() ? 4 : 5) << s.name;
        for (const ArchiveHit &h : found.hits)
            EXPECT_EQ(h.time.toStdString(), wanted(h.text).toStdString())
                << s.name << ": find, line " << h.line << " " << h.text.toStdString();
    }
}
