#include "SmallTmpfs.h"
#include "common/core/ArchiveLayout.h"
#include "common/core/Clock.h"
#include "common/core/LineBreaks.h"
#include "common/core/LineTimes.h"
#include "terminal/core/ReceivePath.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <sys/resource.h>

namespace
{

const QDateTime Start(QDate(2007, 3, 5), QTime(10, 0));
constexpr qint32 StartMs = 10 * 3600000;

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A receive path writing a real capture file and times record.
struct Rig {
    explicit Rig(const QString &folder, QDateTime at = Start) : clock(at), files(folder, clock)
    {
        EXPECT_EQ(files.switchOnForToday(), QString());
    }
    ManualClock clock;
    TerminalScreen screen;
    CaptureFiles files;
    ReceivePath path{screen, &files};

    void feed(const QByteArray &chunk) { path.SerialPortNG1RxClusterEvent(chunk); }
};

// The times the record gives the lines of the day's capture file, and the
// check that the record numbers lines as the archive window does.
std::vector<qint32> recordTimes(const QString &folder, const QDate &day)
{
    const QByteArray capture = readAll(ArchiveLayout::captureFolder(folder, day) +
                                       QLatin1Char('/') + ArchiveLayout::captureFileName(day));
    const qint64 lines = CountLineBreaks(capture.constData(), capture.size());
    const LineTimesTable t = LineTimesTable::load(folder, day, lines + 10);
    EXPECT_LE(t.size(), lines) << "times for lines the capture does not hold";
    std::vector<qint32> out;
    for (qint64 i = 0; i < lines; ++i)
        out.push_back(t.at(i));
    return out;
}

struct EndCase {
    const char *name;
    QByteArray stream;
    QByteArray capture;
};

} // namespace

// Every line-end form the exchange may send, fed one byte a millisecond and
// cut in two at every byte: each captured line gets the time of the byte
// that ended it, on the screen and in the record, and a line still open
// has none.
TEST(LineTimesPath, EachLineGetsTheTimeItsEndArrived)
{
    const QList<EndCase> cases = {
        {"CrLf", "ab\r\ncd\r\n", "ab\r\ncd\r\n"}, {"Lf", "ab\ncd\n", "ab\r\ncd\r\n"},
        {"LoneCr", "ab\rcd\r\n", "abcd\r\n"},     {"CrCrLf", "ab\r\r\ncd\r\r\n", "ab\r\ncd\r\n"},
        {"NoFinalEnd", "ab\r\ncd", "ab\r\n"},
    };
    for (const EndCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<qint32> ends; // when each LF arrives, fed a byte a ms
        for (qsizetype i = 0; i < c.stream.size(); ++i)
            if (c.stream[i] == '\n')
                ends.push_back(StartMs + qint32(i));
        {
            QTemporaryDir dir;
            Rig rig(dir.path());
            for (qsizetype i = 0; i < c.stream.size(); ++i) {
                rig.feed(c.stream.mid(i, 1));
                rig.clock.advanceMs(1);
            }
            EXPECT_EQ(readAll(rig.files.capturePath()), c.capture);
            EXPECT_EQ(recordTimes(dir.path(), Start.date()), ends);
            for (size_t k = 0; k < ends.size(); ++k)
                EXPECT_EQ(rig.path.lineTime(k), ends[k]);
            EXPECT_EQ(rig.path.lineTime(ends.size()), LineTimes::None);
        }
        for (qsizetype cut = 1; cut < c.stream.size(); ++cut) {
            QTemporaryDir dir;
            Rig rig(dir.path());
            rig.feed(c.stream.left(cut));
            rig.clock.advanceSecs(1);
            rig.feed(c.stream.mid(cut));
            std::vector<qint32> want;
            for (qsizetype i = 0; i < c.stream.size(); ++i)
                if (c.stream[i] == '\n')
                    want.push_back(StartMs + (i < cut ? 0 : 1000));
            ASSERT_EQ(recordTimes(dir.path(), Start.date()), want) << "cut at " << cut;
        }
    }
}

// Lines of one burst arrived with it: one reading of the clock for all.
TEST(LineTimesPath, BurstSharesOneReading)
{
    QTemporaryDir dir;
    Rig rig(dir.path());
    rig.path.setFlushAtBurstEnd(true);
    // Each handed-on line carries the same time since the epoch.
    std::vector<qint64> handedOn;
    rig.path.lineCompleted = [&](const QByteArray &, quint64) {
        handedOn.push_back(rig.path.deliveredArrivalMs());
    };
    rig.feed("one\r\n");
    rig.clock.advanceMs(3);
    rig.feed("two\r\n");
    rig.path.endOfBurst();
    rig.clock.advanceMs(5);
    rig.feed("three\r\n");
    rig.path.endOfBurst();
    EXPECT_EQ(recordTimes(dir.path(), Start.date()),
              (std::vector<qint32>{StartMs, StartMs, StartMs + 8}));
    const qint64 t0 = Start.toMSecsSinceEpoch();
    EXPECT_EQ(handedOn, (std::vector<qint64>{t0, t0, t0 + 8}));
}

// Held text keeps the time it arrived at: lines completed when the hold
// ends carry their own times, not the time of the replay. A serial loss
// while held ends the line at the loss.
TEST(LineTimesPath, HeldLinesKeepTheirArrivalTimes)
{
    QTemporaryDir dir;
    Rig rig(dir.path());
    rig.feed("before\r\n");
    rig.path.CaptureClick(); // hold
    rig.clock.advanceSecs(2);
    rig.feed("held one\r\nhel");
    rig.clock.advanceSecs(3);
    rig.feed("d two\r\n");
    rig.clock.advanceSecs(1);
    rig.feed("cut by a loss");
    rig.clock.advanceSecs(1);
    rig.path.lineBroken();
    rig.clock.advanceSecs(60);
    EXPECT_EQ(recordTimes(dir.path(), Start.date()).size(), 1u); // nothing captured while held
    rig.path.CaptureClick();                                     // replay
    const std::vector<qint32> want{StartMs, StartMs + 2000, StartMs + 5000, StartMs + 7000};
    EXPECT_EQ(recordTimes(dir.path(), Start.date()), want);
    for (size_t k = 0; k < want.size(); ++k)
        EXPECT_EQ(rig.path.lineTime(k), want[k]) << k;
    rig.feed("after\r\n");
    EXPECT_EQ(rig.path.lineTime(4), StartMs + 67000);
}

// A hold across midnight: the held lines are written at release into the
// capture file that is open (the old day's, as the capture always did), but
// a line that arrived on the new day has no time in the old day's record,
// which never steps back; the screen shows each line's own time.
TEST(LineTimesPath, LinesHeldOverMidnightGiveTheOldDayNoTimeOfTheNew)
{
    const QDate day(2027, 1, 2);
    for (const bool oldLines : {true, false}) {
        SCOPED_TRACE(oldLines ? "lines of both days held" : "only lines of the new day held");
        QTemporaryDir dir;
        Rig rig(dir.path(), QDateTime(day, QTime(23, 59, 59)));
        QByteArray capture;
        std::vector<qint32> record, screen;
        if (oldLines) {
            rig.feed("before\r\n");
            rig.path.CaptureClick(); // hold
            rig.clock.advanceMs(500);
            rig.feed("held old\r\n");
            capture = "before\r\nheld old\r\n";
            record = screen = {86399000, 86399500};
            rig.clock.advanceMs(676); // 00:00:00.176 on the 3rd
        } else {
            rig.path.CaptureClick();
            rig.clock.advanceMs(1176);
        }
        rig.feed("held new\r\nheld ne");
        rig.clock.advanceMs(2000);
        rig.feed("wer\r\n");
        rig.clock.advanceMs(3000);
        rig.path.CaptureClick(); // release at 00:00:05.176
        rig.clock.advanceMs(100);
        rig.feed("after\r\n");
        capture += "held new\r\nheld newer\r\n";
        EXPECT_EQ(readAll(ArchiveLayout::capturePath(dir.path(), day)), capture);
        record.insert(record.end(), {LineTimes::None, LineTimes::None});
        EXPECT_EQ(recordTimes(dir.path(), day), record);
        EXPECT_EQ(recordTimes(dir.path(), day.addDays(1)), (std::vector<qint32>{5276}));
        screen.insert(screen.end(), {176, 2176, 5276});
        for (size_t k = 0; k < screen.size(); ++k)
            EXPECT_EQ(rig.path.lineTime(k), screen[k]) << k;
    }
}

// Capture off: no record is written, the screen keeps its times; on again:
// the record goes on at the capture's next line. At midnight the times go
// to the new day's record, numbered from its first line.
TEST(LineTimesPath, RecordFollowsTheCaptureSwitchAndTheDay)
{
    QTemporaryDir dir;
    Rig rig(dir.path(), QDateTime(QDate(2007, 3, 5), QTime(23, 59, 58)));
    rig.feed("on\r\n");
    rig.files.switchOff();
    rig.feed("off\r\n");
    EXPECT_EQ(rig.path.lineTime(1), 86398000);
    ASSERT_EQ(rig.files.switchOnForToday(), QString());
    rig.clock.advanceMs(1500);
    rig.feed("on again\r\nlast of the day\r\n");
    rig.clock.advanceMs(600); // 00:00:00.100
    rig.feed("first of the next\r\n");
    EXPECT_EQ(readAll(rig.files.capturePath()), "first of the next\r\n");
    EXPECT_EQ(recordTimes(dir.path(), QDate(2007, 3, 5)),
              (std::vector<qint32>{86398000, 86399500, 86399500}));
    EXPECT_EQ(recordTimes(dir.path(), QDate(2007, 3, 6)), (std::vector<qint32>{100}));
    rig.files.switchOff();
    rig.feed("x\r\n");
    EXPECT_EQ(recordTimes(dir.path(), QDate(2007, 3, 6)), (std::vector<qint32>{100}));
}

// A restart the same day appends in step with the capture file, even when
// lines reached the capture without their times (a record that could not
// be written, a copy of another console's lines) or the record was damaged.
TEST(LineTimesPath, RestartSameDayStaysAligned)
{
    QTemporaryDir dir;
    {
        Rig rig(dir.path());
        rig.feed("one\r\ntwo\r\n");
    }
    const QString cap = ArchiveLayout::captureFolder(dir.path(), Start.date()) +
                        QStringLiteral("/") + ArchiveLayout::captureFileName(Start.date());
    {
        QFile f(cap);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("untimed\r\nuntimed\r\n");
        QFile t(LineTimes::path(dir.path(), Start.date()));
        ASSERT_TRUE(t.open(QIODevice::Append));
        t.write("\xE7\x01\xFE\x02", 4); // damage at the record's end
    }
    {
        Rig rig(dir.path(), Start.addSecs(30));
        rig.feed("three\r\n");
    }
    EXPECT_EQ(
        recordTimes(dir.path(), Start.date()),
        (std::vector<qint32>{StartMs, StartMs, LineTimes::None, LineTimes::None, StartMs + 30000}));
}

// A record that cannot be written costs the times only: the capture goes
// on byte for byte.
TEST(LineTimesPath, UnwritableRecordLeavesTheCaptureAlone)
{
    QTemporaryDir dir;
    // A file where the times tree should be: no record can be made.
    {
        QFile f(dir.filePath("times"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    Rig rig(dir.path());
    QStringList errors;
    QObject::connect(&rig.path, &ReceivePath::ioError, [&](const QString &e) { errors << e; });
    rig.feed("still captured\r\n");
    EXPECT_EQ(readAll(rig.files.capturePath()), "still captured\r\n");
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(rig.path.lineTime(0), StartMs);
}

// Lines that reach the capture file without times (written by another
// caller of the capture files) are skipped: the next times still land on
// their own lines.
TEST(LineTimesPath, LinesCapturedWithoutTimesKeepLaterTimesInStep)
{
    QTemporaryDir dir;
    Rig rig(dir.path());
    rig.feed("timed\r\n");
    EXPECT_EQ(rig.files.writeCapture("untimed one\r\nuntimed two\r\n"), QString());
    rig.clock.advanceSecs(1);
    rig.feed("timed again\r\n");
    EXPECT_EQ(recordTimes(dir.path(), Start.date()),
              (std::vector<qint32>{StartMs, LineTimes::None, LineTimes::None, StartMs + 1000}));
}

// A capture write cut short by a full disk may leave some of its lines in
// the file: before the next times the record counts the file's lines again,
// so they go on the lines they belong to.
TEST(LineTimesPath, AWriteCutShortIsCountedAgain)
{
    if (!SmallTmpfs::allowed())
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    SmallTmpfs dir("size=256k");
    ASSERT_TRUE(dir.mounted) << dir.error.toStdString();
    QString err;
    // Each delivered line and the place its write gave it.
    QList<std::pair<QByteArray, qint64>> placed;
    {
        Rig rig(dir.path());
        QObject::connect(&rig.path, &ReceivePath::ioError, [&](const QString &e) { err = e; });
        rig.path.lineCompleted = [&](const QByteArray &line, quint64) {
            const ReceivePath::CapturePlace p = rig.path.deliveredCapturePlace();
            EXPECT_TRUE(p.line < 0 || p.day == Start.date());
            placed << std::make_pair(line, p.line);
        };
        rig.feed("one\r\n");
        QFile filler(dir.filePath("filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        filler.resize(filler.size() - 1024); // room for part of the next write
        filler.close();
        QByteArray many;
        for (int i = 0; i < 1000; ++i)
            many += "line " + QByteArray::number(i) + "\r\n";
        rig.feed(many);
        ASSERT_FALSE(err.isEmpty()) << "the write did not fail";
        QFile::remove(dir.filePath("filler"));
        rig.clock.advanceSecs(5);
        rig.feed("after the disk was full\r\n");
    }
    const std::vector<qint32> times = recordTimes(dir.path(), Start.date());
    ASSERT_GE(times.size(), 3u);
    EXPECT_EQ(times.front(), StartMs);
    EXPECT_EQ(times.back(), StartMs + 5000);
    for (size_t i = 1; i + 1 < times.size(); ++i)
        EXPECT_EQ(times[i], LineTimes::None) << i;

    // The lines of the write cut short have no place; the others have the
    // line the file holds them at, also after the cut part.
    const QList<QByteArray> file = readAll(ArchiveLayout::captureFolder(dir.path(), Start.date()) +
                                           "/" + ArchiveLayout::captureFileName(Start.date()))
                                       .split('\n');
    ASSERT_EQ(placed.size(), 1002);
    EXPECT_EQ(placed.front().second, 0);
    EXPECT_EQ(placed.back().second, qint64(times.size()) - 1);
    for (const auto &[line, at] : placed) {
        if (line.startsWith("line "))
            EXPECT_EQ(at, -1) << line.constData();
        else // the line after the cut part ends the cut line
            EXPECT_TRUE(at >= 0 && at < file.size() && file[at].endsWith(line + "\r"))
                << at << " " << line.constData();
    }
}

namespace
{

// Writes beyond `bytes` in a file fail as on a full disk (EFBIG), for real
// writes to a real file, until the guard goes.
struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes)
    {
        old_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit r = saved_;
        r.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &r), 0);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_);
    }
    rlimit saved_{};
    void (*old_)(int) = nullptr;
};

} // namespace

// A capture file left ending in the CR of a line end, by a write cut short
// (a full disk) or by a console that ended there: what follows decides which
// line that CR ends, and every later line keeps its own time. The line the
// cut CR is on has none, or that of the line end that finished it.
TEST(LineTimesPath, ACaptureEndingInACutCrKeepsLaterTimesOnTheirLines)
{
    struct Case {
        const char *name;
        bool restart; // the console starts again over the cut file
        QList<QByteArray> after;
        QByteArray file;             // the capture afterwards
        std::vector<qint32> seconds; // the record, seconds after the start, -1 none
    };
    const QList<Case> cases = {
        {"cut, then an empty line",
         false,
         {"\r\n", "BBB\r\n", "CCC\r\n"},
         "one\r\nAAA E0\r\r\nBBB\r\nCCC\r\n",
         {0, 1, 2, 3}},
        {"cut, then a line",
         false,
         {"BBB\r\n", "CCC\r\n"},
         "one\r\nAAA E0\rBBB\r\nCCC\r\n",
         {0, -1, 1, 2}},
        {"cut, two empty lines",
         false,
         {"\r\n", "\r\n", "BBB\r\n"},
         "one\r\nAAA E0\r\r\n\r\nBBB\r\n",
         {0, 1, 2, 3}},
        {"restart, then an empty line",
         true,
         {"\r\n", "BBB\r\n", "CCC\r\n"},
         "one\r\nAAA E0\r\r\nBBB\r\nCCC\r\n",
         {0, 1, 2, 3}},
        {"restart over CR CR, then an empty line",
         true,
         {"\n", "BBB\r\n"},
         "one\r\nAAA E0\r\r\r\nBBB\r\n",
         {0, -1, 1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString cap = ArchiveLayout::captureFolder(dir.path(), Start.date()) +
                            QStringLiteral("/") + ArchiveLayout::captureFileName(Start.date());
        QList<qint64> places;
        auto rig = std::make_unique<Rig>(dir.path());
        rig->feed("one\r\n");
        if (c.restart) {
            rig.reset();
            QFile f(cap);
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write(QByteArray(c.file).startsWith("one\r\nAAA E0\r\r\r") ? "AAA E0\r\r"
                                                                         : "AAA E0\r");
            f.close();
            rig = std::make_unique<Rig>(dir.path());
        } else {
            QString err;
            QObject::connect(&rig->path, &ReceivePath::ioError, [&](const QString &e) { err = e; });
            {
                FileSizeLimit limit(QFileInfo(cap).size() + 7);
                rig->feed("AAA E0\r\n"); // 7 of its 8 bytes land
            }
            ASSERT_FALSE(err.isEmpty()) << "the write was not cut";
            ASSERT_EQ(readAll(cap), "one\r\nAAA E0\r");
        }
        rig->path.lineCompleted = [&](const QByteArray &, quint64) {
            places << rig->path.deliveredCapturePlace().line;
        };
        for (const QByteArray &chunk : c.after) {
            rig->clock.advanceSecs(1);
            rig->feed(chunk);
        }
        ASSERT_EQ(readAll(cap), c.file);
        std::vector<qint32> want;
        for (qint32 s : c.seconds)
            want.push_back(s < 0 ? LineTimes::None : StartMs + 1000 * s);
        EXPECT_EQ(recordTimes(dir.path(), Start.date()), want);
        // Each line delivered names the line of the file it ended.
        QList<qint64> wantPlaces;
        for (size_t i = want.size() - c.after.size(); i < want.size(); ++i)
            wantPlaces << qint64(i);
        EXPECT_EQ(places, wantPlaces);
    }
}

// The clock set back (corrected, or the hour repeated in autumn): the lines
// after it keep the times the clock gave them, in the record as on the
// screen, and so does a restart after it.
TEST(LineTimesPath, AClockSetBackLeavesEveryLineItsOwnTime)
{
    QTemporaryDir dir;
    {
        Rig rig(dir.path());
        rig.feed("before 1\r\n");
        rig.clock.advanceMs(500);
        rig.feed("before 2\r\n");
        rig.clock.set(Start.addSecs(-3600)); // back an hour
        rig.feed("after 1\r\n");
        rig.clock.advanceMs(500);
        rig.feed("after 2\r\n");
        EXPECT_EQ(rig.path.lineTime(2), StartMs - 3600000);
    }
    {
        Rig rig(dir.path(), Start.addSecs(-3000));
        rig.feed("restarted\r\n");
    }
    EXPECT_EQ(recordTimes(dir.path(), Start.date()),
              (std::vector<qint32>{StartMs, StartMs + 500, StartMs - 3600000,
                                   StartMs - 3600000 + 500, StartMs - 3000000}));
}
