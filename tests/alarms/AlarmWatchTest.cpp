// The watch on the receive path: completed lines only, once each, after the
// line was handled; the count and its acknowledgement; the desktop notices
// with their 10 s interval on a manual clock.
#include "alarms/core/AlarmWatch.h"
#include "alarms/core/AlarmDay.h"
#include "alarms/core/AlarmJournal.h"
#include "terminal/core/CaptureFiles.h"
#include "terminal/core/ReceivePath.h"
#include "terminal/core/TerminalScreen.h"

#include "TestFiles.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace
{

// Titles and texts are added in step, so the same index in both lists belongs to one notice.
struct RecordingNotifier : AlarmNotifier {
    QStringList titles, texts;
    void notify(const QString &title, const QString &text) override
    {
        titles << title;
        texts << text;
    }
};

// The order of the members matters: files is built on clock, rx on screen and files, and watch on
// clock, so each must be declared after what it uses. The clock stands at 10:00:00 until a test
// advances it.
struct WatchTest : ::testing::Test {
    QTemporaryDir program;
    ManualClock clock{QDateTime(QDate(2007, 3, 5), QTime(10, 0))};
    TerminalScreen screen;
    CaptureFiles files{program.path(), clock};
    ReceivePath rx{screen, &files};
    AlarmWatch watch{clock};
    RecordingNotifier notices;
    bool active = false;

    // Capture is switched on before any bytes arrive, and lineCompleted is the only link from the
    // receive path to the watch. The lambdas read active and the screen at each call, so a test
    // can change them midway.
    void SetUp() override
    {
        ASSERT_EQ(files.switchOnForToday(), QString());
        watch.setProgramFolder(program.path());
        watch.setNotifier(&notices);
        watch.windowActive = [this] { return active; };
        watch.screenBase = [this] { return screen.removedLines(); };
        rx.lineCompleted = [this](const QByteArray &line, quint64 n) {
            watch.lineCompleted(line, n);
        };
    }
    void feed(const QByteArray &bytes)
    {
        // Chunks of 12 bytes split most lines over several events: "GR 3 TRUNK DOWN\r\n" arrives
        // as 12 and 5 bytes.
        for (qsizetype i = 0; i < bytes.size(); i += 12)
            rx.SerialPortNG1RxClusterEvent(bytes.mid(i, 12));
    }
    AlarmRule rule(const char *text, AlarmSeverity s, bool notify = true)
    {
        return AlarmRule{text, false, false, s, notify};
    }
};

} // namespace

TEST_F(WatchTest, OnlyCompletedLinesMatchOnceEachWhereverTheChunksSplit)
{
    const QByteArray text = "CALL 1\r\nALM 12 POWER LOW\r\nCALL 2\r\nALM 13 POW";
    // The cut goes through each position, also between CR and LF and at both ends, where one chunk
    // is empty. Each pass has its own screen, path and watch, so line numbers start at 0 and
    // counts do not add up.
    for (int cut = 0; cut <= text.size(); ++cut) {
        SCOPED_TRACE(cut);
        TerminalScreen s;
        ReceivePath r(s, nullptr);
        AlarmWatch w(clock);
        w.setRules({rule("ALM", AlarmSeverity::Critical)});
        QList<quint64> numbers;
        r.lineCompleted = [&](const QByteArray &line, quint64 n) {
            numbers << n;
            w.lineCompleted(line, n);
        };
        r.SerialPortNG1RxClusterEvent(text.left(cut));
        r.SerialPortNG1RxClusterEvent(text.mid(cut));
        // Three lines are complete. The fourth, "ALM 13 POW", holds the rule's text but has no
        // line end, so it gets no number, no count and no colour.
        EXPECT_EQ(numbers, (QList<quint64>{0, 1, 2}));
        EXPECT_EQ(w.unacknowledged(), 1); // the line being assembled is not matched
        EXPECT_EQ(w.screenSeverity(1), int(AlarmSeverity::Critical));
        EXPECT_EQ(w.screenSeverity(3), -1);
    }
}

TEST_F(WatchTest, ALineIsMatchedAfterItIsOnScreenAndInTheCaptureFile)
{
    watch.setRules({rule("TRUNK DOWN", AlarmSeverity::Major)});
    QByteArray capturedWhenMatched, screenWhenMatched;
    QObject::connect(&watch, &AlarmWatch::alarmRaised, [&](const AlarmEntry &) {
        capturedWhenMatched = ReadFile(files.capturePath());
        screenWhenMatched = screen.line(int(screen.lineCount() - 2));
    });
    feed("GR 3 TRUNK DOWN\r\n");
    EXPECT_EQ(watch.unacknowledged(), 1);
    EXPECT_EQ(capturedWhenMatched, QByteArray("GR 3 TRUNK DOWN\r\n"));
    EXPECT_EQ(screenWhenMatched, QByteArray("GR 3 TRUNK DOWN"));

    // Held, a line is matched as it arrives (the screen and the capture file
    // wait for the hold's end, as always); the replay matches nothing again.
    // A line begun before the hold is finished in it, and one begun in the
    // hold is finished after it.
    feed("GR 4 TR");
    rx.CaptureClick();
    feed("UNK DOWN\r\nCALL 7\r\nGR 5 TRUNK DOWN");
    EXPECT_EQ(watch.unacknowledged(), 2);
    EXPECT_EQ(watch.today().last().line, QByteArray("GR 4 TRUNK DOWN"));
    EXPECT_EQ(ReadFile(files.capturePath()), QByteArray("GR 3 TRUNK DOWN\r\n"));
    rx.lineBroken(); // a serial loss ends the held line
    EXPECT_EQ(watch.unacknowledged(), 3);
    EXPECT_EQ(watch.today().last().line, QByteArray("GR 5 TRUNK DOWN"));
    feed("GR 6 TRUNK ");
    rx.CaptureClick();
    EXPECT_EQ(watch.unacknowledged(), 3);
    feed("DOWN\r\n");
    EXPECT_EQ(watch.unacknowledged(), 4);
    // The screen numbers them as the watch did, and the capture stays byte
    // for byte what arrived.
    for (const AlarmEntry &e : watch.today())
        EXPECT_EQ(screen.line(int(e.screenLine - screen.removedLines())), e.line);
    EXPECT_EQ(ReadFile(files.capturePath()),
              QByteArray("GR 3 TRUNK DOWN\r\nGR 4 TRUNK DOWN\r\nCALL 7\r\nGR 5 TRUNK DOWN\r\n"
                         "GR 6 TRUNK DOWN\r\n"));
}

// An alarm that arrived while the capture switch was off keeps its own time
// and no line; the same report captured later gets its own time, not the
// earlier one's.
TEST_F(WatchTest, TimesAfterTheCaptureSwitchWasOffBelongToTheirOwnLines)
{
    watch.setRules({rule("ALM 7", AlarmSeverity::Major)});
    watch.captureOn = [this] { return files.switchOn(); };
    ASSERT_EQ(files.CheckBox3Click(false, {}), QString());
    feed("ALM 7 CARD 1-3\r\n");
    clock.advanceSecs(300);
    ASSERT_EQ(files.CheckBox3Click(true, {}), QString());
    feed("CALL 1\r\nALM 7 CARD 1-3\r\n");
    clock.advanceSecs(300);
    feed("ALM 7 CARD 1-3\r\n");
    watch.flushRecords();
    const AlarmDayList day = LoadAlarmDay(program.path(), clock.today(), watch.historyMatcher());
    ASSERT_EQ(day.rows.size(), 3);
    EXPECT_EQ(day.rows[0].time, QTime(10, 10));
    EXPECT_EQ(day.rows[0].archiveLine, 2);
    EXPECT_EQ(day.rows[1].time, QTime(10, 5));
    EXPECT_EQ(day.rows[1].archiveLine, 1);
    EXPECT_EQ(day.rows[2].time, QTime(10, 0));
    EXPECT_EQ(day.rows[2].archiveLine, -1);
}

TEST_F(WatchTest, CountWorstSeverityJournalAndAcknowledge)
{
    watch.setRules({rule("MINOR", AlarmSeverity::Minor), rule("CRIT", AlarmSeverity::Critical)});
    int changes = 0;
    QObject::connect(&watch, &AlarmWatch::stateChanged, [&] { ++changes; });
    feed("MINOR 1\r\n");
    clock.advanceSecs(65);
    feed("CRIT 2\r\nMINOR 3\r\n");
    EXPECT_EQ(watch.panelText(), "Alarms 3");
    EXPECT_EQ(watch.worstUnacknowledged(), AlarmSeverity::Critical);
    EXPECT_EQ(changes, 3);
    ASSERT_EQ(watch.today().size(), 3);
    EXPECT_EQ(watch.today()[1].time, QDateTime(QDate(2007, 3, 5), QTime(10, 1, 5)));
    EXPECT_EQ(watch.today()[1].line, "CRIT 2");

    watch.flushRecords();
    const QList<AlarmJournalRecord> rec = ReadAlarmJournal(program.path(), QDate(2007, 3, 5));
    ASSERT_EQ(rec.size(), 3);
    EXPECT_EQ(rec[0].time, QTime(10, 0));
    EXPECT_EQ(rec[2].severity, AlarmSeverity::Minor);
    EXPECT_EQ(rec[2].line, "MINOR 3");

    watch.acknowledgeAll();
    EXPECT_EQ(watch.panelText(), "Alarms 0");
    feed("MINOR 4\r\n");
    EXPECT_EQ(watch.worstUnacknowledged(), AlarmSeverity::Minor);
}

TEST_F(WatchTest, NoticesAtMostOncePerTenSecondsTellingHowManyMore)
{
    // QUIET has notify off: it counts as an alarm but is left out of the notices and of their
    // "more" count.
    watch.setRules({rule("ALM", AlarmSeverity::Major), rule("QUIET", AlarmSeverity::Minor, false)});
    feed("ALM 1\r\n");
    ASSERT_EQ(notices.texts.size(), 1);
    EXPECT_EQ(notices.titles[0], "VEXA PBX alarm: Major");
    EXPECT_EQ(notices.texts[0], "ALM 1");

    clock.advanceSecs(3);
    feed("ALM 2\r\nQUIET 1\r\n");
    clock.advanceSecs(2);
    feed("ALM 3\r\n");
    clock.advanceSecs(4); // 9 s after the first
    watch.flushNotice();
    EXPECT_EQ(notices.texts.size(), 1);

    clock.advanceSecs(1);
    watch.flushNotice();
    ASSERT_EQ(notices.texts.size(), 2);
    // At 10 s the newest held alarm, ALM 3, is shown, and the one more is ALM 2. QUIET 1 came in
    // the same time but is not counted.
    EXPECT_EQ(notices.texts[1], "ALM 3\n1 more alarm arrived meanwhile.");
    watch.flushNotice(); // nothing held back now
    EXPECT_EQ(notices.texts.size(), 2);

    // Held back, then the next alarm after the interval carries the count.
    clock.advanceSecs(1);
    feed("ALM 4\r\nALM 5\r\n");
    clock.advanceSecs(10);
    feed("ALM 6\r\n");
    ASSERT_EQ(notices.texts.size(), 3);
    // The interval runs from the last notice, at 10 s. ALM 4 and 5 at 11 s are held back; ALM 6 at
    // 21 s goes out at once with both in its count.
    EXPECT_EQ(notices.texts[2], "ALM 6\n2 more alarms arrived meanwhile.");

    // The operator is at the console: no notice, the count still rises.
    active = true;
    clock.advanceSecs(60);
    feed("ALM 7\r\n");
    EXPECT_EQ(notices.texts.size(), 3);
    // ALM 1 to 7 and QUIET 1 make 8: neither a held-back notice nor an active window keeps an
    // alarm from being counted.
    EXPECT_EQ(watch.unacknowledged(), 8);
}

// A held-back notice names the most severe alarm held back, and the interval
// runs on the monotonic clock: a wall clock set back an hour holds back no
// notice for that hour.
TEST_F(WatchTest, AHeldBackNoticeNamesTheWorstAndTheIntervalIsMonotonic)
{
    watch.setRules({rule("MINOR", AlarmSeverity::Minor), rule("CRIT", AlarmSeverity::Critical)});
    feed("MINOR 1\r\n");
    clock.advanceSecs(1);
    feed("MINOR 2\r\nCRIT 3\r\nMINOR 4\r\n");
    clock.advanceSecs(9);
    watch.flushNotice();
    ASSERT_EQ(notices.texts.size(), 2);
    EXPECT_EQ(notices.titles[1], "VEXA PBX alarm: Critical");
    EXPECT_EQ(notices.texts[1], "CRIT 3\n2 more alarms arrived meanwhile.");

    // Held back, then the next alarm after the interval: still the worst.
    clock.advanceSecs(1);
    feed("CRIT 5\r\n");
    clock.advanceSecs(10);
    feed("MINOR 6\r\n");
    ASSERT_EQ(notices.texts.size(), 3);
    EXPECT_EQ(notices.texts[2], "CRIT 5\n1 more alarm arrived meanwhile.");

    clock.set(clock.now().addSecs(-3600));
    clock.advanceSecs(10);
    feed("MINOR 7\r\n");
    ASSERT_EQ(notices.texts.size(), 4);
    EXPECT_EQ(notices.texts[3], "MINOR 7");
    // A 5 KB line makes a notice of a few lines.
    clock.advanceSecs(10);
    feed("MINOR " + QByteArray(5000, 'x') + "\r\n");
    ASSERT_EQ(notices.texts.size(), 5);
    EXPECT_EQ(notices.texts[4].size(), AlarmWatch::NoticeChars);
    EXPECT_TRUE(notices.texts[4].endsWith("xx..."));
}

// The count and the worst severity not yet acknowledged come back after a
// restart of the same day, and an acknowledgement before it holds too.
TEST_F(WatchTest, TheUnacknowledgedCountSurvivesARestartOfTheSameDay)
{
    watch.setRules({rule("MINOR", AlarmSeverity::Minor), rule("CRIT", AlarmSeverity::Critical)});
    feed("CRIT 1\r\nMINOR 2\r\n");
    watch.acknowledgeAll();
    feed("MINOR 3\r\nCRIT 4\r\nMINOR 5\r\n");
    watch.flushRecords();
    {
        AlarmWatch again{clock};
        again.setProgramFolder(program.path());
        again.restoreToday();
        EXPECT_EQ(again.panelText(), "Alarms 3");
        EXPECT_EQ(again.worstUnacknowledged(), AlarmSeverity::Critical);
        again.acknowledgeAll();
    }
    AlarmWatch third{clock};
    third.setProgramFolder(program.path());
    third.restoreToday();
    EXPECT_EQ(third.unacknowledged(), 0);
    // The acknowledgement is no alarm of the day's list.
    EXPECT_EQ(ReadAlarmJournal(program.path(), clock.today()).size(), 5);
    // The next day starts at 0.
    clock.advanceSecs(86400);
    AlarmWatch nextDay{clock};
    nextDay.setProgramFolder(program.path());
    feed("MINOR 6\r\n");
    watch.flushRecords();
    nextDay.restoreToday();
    EXPECT_EQ(nextDay.unacknowledged(), 1);
}

// The colours of alarm lines are kept for the lines still on the screen (the
// first one included) and forgotten for those that left its head.
TEST_F(WatchTest, SeveritiesAreKeptForTheLinesOnTheScreen)
{
    watch.setRules({rule("ALM", AlarmSeverity::Minor)});
    quint64 base = 0;
    watch.screenBase = [&base] { return base; };
    for (quint64 n : {3, 5, 8})
        watch.lineCompleted("ALM " + QByteArray::number(n), n);
    base = 5;
    watch.lineCompleted("ALM 9", 9);
    EXPECT_EQ(watch.screenSeverity(3), -1);
    EXPECT_EQ(watch.screenSeverity(5), int(AlarmSeverity::Minor));
    EXPECT_EQ(watch.screenSeverity(8), int(AlarmSeverity::Minor));
    EXPECT_EQ(watch.screenSeverity(9), int(AlarmSeverity::Minor));
    EXPECT_EQ(watch.screenSeverity(6), -1);
    // A cleared screen numbering again from an earlier line paints nothing old.
    watch.lineCompleted("ALM 7", 7);
    EXPECT_EQ(watch.screenSeverity(8), -1);
    EXPECT_EQ(watch.screenSeverity(7), int(AlarmSeverity::Minor));
}

// A record cut short (a full disk, a crash) is never glued to the next one:
// the next write ends its line first, so it is dropped as damaged and the
// next reads whole. A write that fails says the system's reason.
TEST_F(WatchTest, ARecordCutShortNeverJoinsTheNextAndAFullDiskSaysSo)
{
    watch.setRules({rule("ALM", AlarmSeverity::Major)});
    QStringList problems;
    QObject::connect(&watch, &AlarmWatch::problem, [&](const QString &t) { problems << t; });
    const QString path = AlarmJournalPath(program.path(), clock.today());
    WriteFile(path, "09:00:00^Major^ALM 1^\r\n09:00:01^Major^ALM 2 CU");
    feed("ALM 3\r\n");
    watch.flushRecords();
    feed("ALM 4\r\n");
    watch.flushRecords();
    QStringList lines;
    for (const AlarmJournalRecord &r : ReadAlarmJournal(program.path(), clock.today()))
        lines << QString::fromLatin1(r.line);
    EXPECT_EQ(lines, (QStringList{"ALM 1", "ALM 3", "ALM 4"}));
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();

    // The file may not grow past a bound (as a full disk): the write of a
    // burst's records stops inside one, and the rest is refused.
    const qint64 size = QFileInfo(path).size();
    struct rlimit was;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    const auto oldSignal = signal(SIGXFSZ, SIG_IGN);
    struct rlimit bound = was;
    bound.rlim_cur = rlim_t(size + 10);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &bound), 0);
    feed("ALM 5\r\nALM 6\r\n");
    watch.flushRecords();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &was), 0);
    signal(SIGXFSZ, oldSignal);
    EXPECT_EQ(QFileInfo(path).size(), size + 10);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains(QString::fromLocal8Bit(strerror(EFBIG))))
        << problems[0].toStdString();
    feed("ALM 7\r\n");
    watch.flushRecords();
    lines.clear();
    for (const AlarmJournalRecord &r : ReadAlarmJournal(program.path(), clock.today()))
        lines << QString::fromLatin1(r.line);
    EXPECT_EQ(lines, (QStringList{"ALM 1", "ALM 3", "ALM 4", "ALM 7"}));
}

// An alarm's time is its line's arrival, however late the line is handled;
// its record names the line it went to, in the day's record of the capture
// file the line went to (one that arrived just before midnight may be in
// either day's file), else in the day it arrived.
TEST_F(WatchTest, AnAlarmIsTimedByItsArrivalAndRecordedWhereItsLineWent)
{
    watch.setRules({rule("ALM", AlarmSeverity::Major)});
    const QDate day = clock.today();
    clock.set(QDateTime(day.addDays(1), QTime(0, 0, 1)));
    const QDateTime arrived(day, QTime(23, 59, 59, 900));
    std::pair<QDate, qint64> place{day, 7};
    watch.arrivalMs = [&] { return arrived.toMSecsSinceEpoch(); };
    watch.capturePlace = [&] { return place; };
    const auto recorded = [&](const QDate &d) {
        watch.flushRecords();
        return ReadFile(AlarmJournalPath(program.path(), d));
    };
    watch.lineCompleted("ALM 1", 0);
    EXPECT_EQ(watch.today().last().time, arrived);
    EXPECT_EQ(recorded(day), "23:59:59@7^Major^ALM 1^\r\n");
    place = {day.addDays(1), 0};
    watch.lineCompleted("ALM 2", 1);
    EXPECT_EQ(recorded(day.addDays(1)), "23:59:59@0^Major^ALM 2^\r\n");
    place = {QDate(), -1}; // held: its place is not known yet
    watch.lineCompleted("ALM 3", 2);
    EXPECT_EQ(recorded(day), "23:59:59@7^Major^ALM 1^\r\n23:59:59@^Major^ALM 3^\r\n");
    watch.arrivalMs = [] { return qint64(-1); }; // no time known: the clock's
    watch.lineCompleted("ALM 4", 3);
    EXPECT_EQ(recorded(day.addDays(1)), "23:59:59@0^Major^ALM 2^\r\n00:00:01^Major^ALM 4^\r\n");
}
