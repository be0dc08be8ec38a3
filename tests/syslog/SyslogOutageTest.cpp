// The collector stopped as an operator stops the service (SIGTERM) during a
// flood, away for a minute (SYSLOG_OUTAGE_SECS to change it by hand), and
// started again while the flood goes on (SYSLOG_OUTAGE_STOP=kill: killed
// instead, by hand).
#include "SyslogTestConsole.h"

#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cstdio>

TEST(SyslogOutageTest, CollectorStoppedForAMinuteDuringAFloodGetsEveryLineAndTheRepeatsCounted)
{
    SKIP_WITHOUT_RSYSLOG();
    const int outageMs = (qEnvironmentVariableIntValue("SYSLOG_OUTAGE_SECS") ?: 60) * 1000;
    RsyslogCollector collector;
    QString err;
    ASSERT_TRUE(collector.start(&err)) << err.toStdString();
    Console console(settingsFor(collector.relpPort()));
    // 500 lines a second in bursts, so that messages are in flight when the
    // collector stops; every tenth line an alarm, two messages a line.
    const int lines = 500 * (outageMs / 1000 + 12);
    int written = 0;
    QTimer flood;
    QObject::connect(&flood, &QTimer::timeout, [&] {
        for (int i = 0; i < 50 && written < lines; ++i, ++written)
            console.line("FLOOD " + QByteArray::number(written + 1).rightJustified(6, '0') +
                         " 12:00:00 CALL 2345 -> 0171 5555 TRUNK 12" +
                         (written % 10 == 9 ? " CARD FAULT" : ""));
    });
    flood.start(100);
    ASSERT_TRUE(PumpUntil([&] { return collector.count() >= 1000; }, 20000));
    // SYSLOG_OUTAGE_STOP=kill by hand: a collector killed loses what it had
    // confirmed and not yet written, which no sender can know.
    if (qEnvironmentVariable("SYSLOG_OUTAGE_STOP") == "kill")
        collector.kill();
    else
        collector.stop();
    const int atStop = collector.count();
    ASSERT_TRUE(PumpUntil(
        [&] { return console.service.status().state != SyslogStatus::State::Open; }, 5000));
    Pump(outageMs);
    EXPECT_GT(console.service.status().behind, quint64(outageMs / 4)) << "the flood stopped";
    EXPECT_LT(written, lines) << "the flood ended during the outage";
    ASSERT_TRUE(collector.start(&err)) << err.toStdString();
    ASSERT_TRUE(PumpUntil([&] { return written == lines; }, 60000));
    ASSERT_TRUE(console.caughtUp(60000)) << console.service.statusText().toStdString();
    const quint64 alarms = quint64(lines / 10);
    ASSERT_TRUE(PumpUntil([&] { return quint64(collector.count()) >= lines + alarms; }, 20000));
    Pump(300);
    const SyslogStatus st = console.service.status();
    console.service.stop();

    const QList<CollectedMessage> got = collector.messages();
    QList<quint64> order;
    const std::map<quint64, int> n = lineCounts(got, &order);
    ASSERT_EQ(n.size(), size_t(lines)) << "lines missing at the collector";
    EXPECT_EQ(n.begin()->first, 1u);
    EXPECT_EQ(n.rbegin()->first, quint64(lines));
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "first arrivals out of order";
    const StoreCounts store = storeCounts(got);
    EXPECT_EQ(store.each.size(), size_t(lines + alarms)) << "an alarm missing at the collector";
    // Each message is counted once, at its first confirmation, however often
    // it went.
    EXPECT_EQ(st.lines, quint64(lines));
    EXPECT_EQ(st.alarms, alarms);
    // What the collector holds twice: every message it had confirmed and was
    // sent again, and of those sent again without an answer, none to all.
    EXPECT_LE(st.resentConfirmed, store.repeats);
    EXPECT_LE(store.repeats, st.resentConfirmed + st.resentUnconfirmed);
    // One session broke with messages in flight; the tries while it was
    // down were refused and sent nothing.
    EXPECT_LE(st.resentConfirmed + st.resentUnconfirmed, quint64(SyslogTiming().relpWindow));
    std::printf("outage %d ms: %d messages before the stop; sent again %llu confirmed, %llu "
                "unconfirmed; %llu twice at the collector\n",
                outageMs, atStop, (unsigned long long)st.resentConfirmed,
                (unsigned long long)st.resentUnconfirmed, (unsigned long long)store.repeats);

    const QString log = console.log.join('\n');
    EXPECT_GE(console.log.filter(" lost: ").size(), 1) << log.toStdString();
    EXPECT_EQ(console.log.filter("back after").size(), 1) << log.toStdString();
    const QRegularExpressionMatch back =
        QRegularExpression(QStringLiteral("back after (\\d+) s")).match(log);
    ASSERT_TRUE(back.hasMatch()) << log.toStdString();
    EXPECT_GE(back.captured(1).toInt(), outageMs / 1000);
    EXPECT_TRUE(log.contains(QStringLiteral("sent again %1 messages the collector had confirmed "
                                            "(one more copy there each) and %2 unconfirmed "
                                            "(at most one more copy each)")
                                 .arg(st.resentConfirmed)
                                 .arg(st.resentUnconfirmed)))
        << log.toStdString();
}
