// The forwarder and a real rsyslog on a slow and lossy link: the collector
// in a network namespace of its own, every packet either way delayed 100 ms
// and one in twenty lost (or, without netem, a 512 kbit/s link losing as
// many).
#include "SyslogTestConsole.h"

#include "../remote/NetnsSupport.h"

#include <QTimer>

#include <algorithm>
#include <cstdio>

TEST(SyslogSlowLinkTest, OverADelayedLossyLinkEveryLineArrivesInOrderWithinTheWindow)
{
    SKIP_WITHOUT_RSYSLOG();
    NetnsPeer link;
    if (!link.skipReason().isEmpty())
        GTEST_SKIP() << link.skipReason().toStdString();
    // Where the kernel has no netem: a link of 512 kbit/s either way (the
    // queue in front of it delays) losing one packet in twenty at random.
    const bool netem = link.shapeLink({"delay", "100ms", "loss", "5%"});
    if (!netem && !(link.limitBothWaysTo("512kbit") && link.dropAtRandom(20)))
        GTEST_SKIP() << "neither tc netem nor tc tbf with nftables can make the link slow and "
                        "lossy: "
                     << link.errorText().toStdString();
    std::printf("link: %s\n",
                netem ? "netem delay 100ms loss 5%" : "tbf 512kbit, nftables drops 1 packet in 20");
    RsyslogCollector collector;
    collector.setNetwork(link.ns(), link.there().toString());
    QString err;
    ASSERT_TRUE(collector.start(&err)) << err.toStdString();

    SyslogSettings s = settingsFor(collector.relpPort());
    s.host = link.there().toString().toLatin1();
    SyslogTiming t = Console::fastTiming();
    t.relpWindow = 32; // a round trip of 200 ms and more fills it
    Console console(s, t);
    quint64 mostUnanswered = 0;
    bool brokeOnceOpen = false, wasOpen = false;
    QObject::connect(&console.service, &SyslogService::statusChanged, [&] {
        const SyslogStatus &st = console.service.status();
        mostUnanswered = std::max(mostUnanswered, st.unanswered);
        wasOpen = wasOpen || st.state == SyslogStatus::State::Open;
        brokeOnceOpen = brokeOnceOpen || (wasOpen && st.state != SyslogStatus::State::Open);
    });
    constexpr int Lines = 1500;
    int written = 0;
    QTimer flood;
    QObject::connect(&flood, &QTimer::timeout, [&] {
        for (int i = 0; i < 100 && written < Lines; ++i, ++written)
            console.line("SLOW " + QByteArray::number(written + 1).rightJustified(5, '0') +
                         (written % 10 == 9 ? " LOS ON TRUNK 3" : " CALL 2345 -> 0171"));
    });
    flood.start(100);
    ASSERT_TRUE(PumpUntil([&] { return written == Lines; }, 30000));
    // The panel counts what the collector has not confirmed yet.
    EXPECT_GT(console.service.status().behind, 0u);
    ASSERT_TRUE(console.caughtUp(60000)) << console.service.statusHint().toStdString();
    const int messages = Lines + Lines / 10;
    ASSERT_TRUE(PumpUntil([&] { return collector.count() >= messages; }, 20000));
    Pump(300);
    EXPECT_EQ(console.service.statusText(), "Syslog 0 behind");

    QList<quint64> order;
    const std::map<quint64, int> n = lineCounts(collector.messages(), &order);
    ASSERT_EQ(n.size(), size_t(Lines)) << "lines missing at the collector";
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "first arrivals out of order";
    const StoreCounts store = storeCounts(collector.messages());
    const SyslogStatus st = console.service.status();
    EXPECT_EQ(store.each.size(), size_t(messages));
    EXPECT_LE(store.repeats, st.resentConfirmed + st.resentUnconfirmed);
    EXPECT_EQ(st.lines, quint64(Lines));
    EXPECT_EQ(st.alarms, quint64(Lines / 10));
    // The window is used and never passed (a line and its alarm may leave
    // one place free).
    EXPECT_LE(mostUnanswered, 32u);
    EXPECT_GE(mostUnanswered, 31u);
    // TCP carries the losses: the session stands throughout.
    EXPECT_FALSE(brokeOnceOpen) << console.log.join('\n').toStdString();
}
