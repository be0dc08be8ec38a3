// The simulated exchange prints fault reports on a real pseudo-terminal; the
// console's receive path feeds the watch; each report is listed once, at the
// time it arrived, in the day's list read back from disk.
#include "alarms/core/AlarmDay.h"
#include "alarms/core/AlarmJournal.h"
#include "alarms/core/AlarmWatch.h"
#include "terminal/core/QtSerialLink.h"
#include "terminal/core/ReceivePath.h"

#include "PbxSim.h"
#include "PumpUntil.h"
#include "TestFiles.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(AlarmPty, EachFaultReportIsListedOnceAtItsTime)
{
    QTemporaryDir program;
    SystemClock clock;
    TerminalScreen screen;
    CaptureFiles files{program.path(), clock};
    ASSERT_EQ(files.switchOnForToday(), QString());
    ReceivePath rx{screen, &files};
    AlarmWatch watch{clock};
    watch.setProgramFolder(program.path());
    watch.setRules({AlarmRule{"ALM [0-9]+ ", true, true, AlarmSeverity::Major, false},
                    AlarmRule{"power supply", false, false, AlarmSeverity::Critical, false}});
    rx.lineCompleted = [&](const QByteArray &line, quint64 n) { watch.lineCompleted(line, n); };
    QList<qint64> seenAt;
    QObject::connect(&watch, &AlarmWatch::alarmRaised,
                     [&](const AlarmEntry &) { seenAt << QDateTime::currentMSecsSinceEpoch(); });
    QtSerialLink link;
    QObject::connect(&link, &SerialLink::chunkReceived, &rx,
                     &ReceivePath::SerialPortNG1RxClusterEvent);
    QObject::connect(&link, &SerialLink::burstEnded, &rx, &ReceivePath::endOfBurst);

    PbxSim sim;
    ASSERT_TRUE(sim.start({"--faults", "0.4"})) << sim.errorText().toStdString();
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(link.open(sim.devicePath(), 38400));
    ASSERT_TRUE(PumpUntil([&] { return watch.today().size() >= 4; }, 15000));
    link.close();
    ASSERT_TRUE(sim.waitForLine("FAULT ALM 40"));
    sim.stop();

    QList<QByteArray> sent;
    for (const QByteArray &l : sim.lines())
        if (l.startsWith("FAULT "))
            sent << l.mid(6);
    ASSERT_GE(sent.size(), 4);
    const QList<AlarmEntry> &today = watch.today();
    ASSERT_GE(today.size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(today[i].line, sent[i]);
        // Each at the time it arrived: after the start, in order, about the
        // interval apart.
        EXPECT_GE(today[i].time.toMSecsSinceEpoch(), started);
        EXPECT_LE(qAbs(today[i].time.toMSecsSinceEpoch() - seenAt[i]), 1000);
        if (i > 0) {
            EXPECT_GE(today[i].time.toMSecsSinceEpoch() - today[i - 1].time.toMSecsSinceEpoch(),
                      200);
        }
    }
    EXPECT_EQ(today[2].severity, AlarmSeverity::Critical); // the power supply report

    // Read back from the capture file and the day's record: once each.
    const AlarmDayList day = LoadAlarmDay(program.path(), clock.today(), watch.historyMatcher());
    ASSERT_EQ(day.rows.size(), today.size());
    for (int i = 0; i < today.size(); ++i) {
        const AlarmDayRow &row = day.rows[today.size() - 1 - i];
        EXPECT_EQ(row.line, today[i].line);
        EXPECT_EQ(row.time.toString("HH:mm:ss"), today[i].time.time().toString("HH:mm:ss"));
        EXPECT_GE(row.archiveLine, 0);
    }
}

// While the operator reads back, reports are matched, timed and recorded as
// they arrive; the screen and the capture file wait for the hold's end as
// always, and the replay lists nothing twice.
TEST(AlarmPty, AHeldScreenStillListsEachReportAtItsTime)
{
    QTemporaryDir program;
    SystemClock clock;
    TerminalScreen screen;
    CaptureFiles files{program.path(), clock};
    ASSERT_EQ(files.switchOnForToday(), QString());
    ReceivePath rx{screen, &files};
    AlarmWatch watch{clock};
    watch.setProgramFolder(program.path());
    watch.setRules({AlarmRule{"ALM [0-9]+ ", true, true, AlarmSeverity::Major, false}});
    rx.lineCompleted = [&](const QByteArray &line, quint64 n) { watch.lineCompleted(line, n); };
    QtSerialLink link;
    QObject::connect(&link, &SerialLink::chunkReceived, &rx,
                     &ReceivePath::SerialPortNG1RxClusterEvent);
    QObject::connect(&link, &SerialLink::burstEnded, &rx, &ReceivePath::endOfBurst);

    PbxSim sim;
    ASSERT_TRUE(sim.start({"--faults", "0.4"})) << sim.errorText().toStdString();
    ASSERT_TRUE(link.open(sim.devicePath(), 38400));
    // The banner in, then the operator scrolls back.
    ASSERT_TRUE(PumpUntil([&] { return screen.currentLine() > 2; }, 5000));
    rx.CaptureClick();
    ASSERT_TRUE(rx.captureView());
    const int shownLines = screen.currentLine();
    const qint64 capturedBytes = QFileInfo(files.capturePath()).size();
    ASSERT_TRUE(PumpUntil([&] { return watch.today().size() >= 3; }, 10000))
        << "listed while held: " << watch.today().size();
    EXPECT_TRUE(rx.captureView());
    EXPECT_EQ(screen.currentLine(), shownLines); // the screen holds still
    EXPECT_EQ(QFileInfo(files.capturePath()).size(), capturedBytes);
    const QList<AlarmEntry> held = watch.today();
    for (int i = 1; i < held.size(); ++i)
        EXPECT_GE(held[i].time.toMSecsSinceEpoch() - held[i - 1].time.toMSecsSinceEpoch(), 200)
            << i;
    // The day's record has them already, with their times.
    const QList<AlarmJournalRecord> recorded = ReadAlarmJournal(program.path(), clock.today());
    ASSERT_EQ(recorded.size(), held.size());
    EXPECT_EQ(recorded.last().line, held.last().line);

    link.close();
    sim.stop();
    rx.CaptureClick(); // the hold ends: screen and capture file catch up
    EXPECT_FALSE(rx.captureView());
    EXPECT_EQ(watch.today().size(), held.size()); // nothing listed twice
    for (const AlarmEntry &e : held) {
        const quint64 i = e.screenLine - screen.removedLines();
        ASSERT_LT(i, quint64(screen.currentLine()));
        EXPECT_EQ(screen.line(int(i)), e.line) << "the screen line the colour is kept for";
        EXPECT_EQ(watch.screenSeverity(e.screenLine), int(AlarmSeverity::Major));
    }
    const AlarmDayList day = LoadAlarmDay(program.path(), clock.today(), watch.historyMatcher());
    ASSERT_EQ(day.rows.size(), held.size());
    for (const AlarmDayRow &row : day.rows) {
        EXPECT_GE(row.archiveLine, 0);
        EXPECT_TRUE(row.time.isValid());
    }
}
