// Remote callers and NMS hosts in a network namespace of their own, for what
// loopback cannot show: a slow link that brings typed-ahead bytes long after
// the access answer, and a host whose packets vanish without a word.

#include "NetnsSupport.h"
#include "ScriptedDialogs.h"
#include "SocketTestSupport.h"

#include "common/core/Clock.h"
#include "remote/core/NmsLink.h"
#include "remote/core/RemoteServer.h"
#include "remote/core/RemoteTexts.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace
{

TEST(RemoteFarEnd, WhatIsTypedAheadWithThePasswordOverASlowLinkNeverReachesTheExchange)
{
    NetnsPeer far;
    if (!far.skipReason().isEmpty())
        GTEST_SKIP() << far.skipReason().toStdString();
    ASSERT_TRUE(far.limitFarEndTo("1mbit")) << far.errorText().toStdString();
    ManualClock clock;
    ScriptedDialogs dialogs;
    QByteArray toPbx;
    const QByteArray address = far.here().toString().toLatin1();
    const QByteArray port = QByteArray::number(FreeLoopbackPort());
    RemoteServer server(
        RemoteServer::Settings{[] { return true; }, [&] { return address; }, [&] { return port; },
                               [] { return QByteArray("secret"); }, [] { return QByteArray(); }},
        RemoteServer::Hooks{[&](const QByteArray &b) { toPbx += b; }, [] { return qint64(0); }},
        clock, dialogs);
    server.start();
    ASSERT_TRUE(server.listening());

    // The caller: a plain client in the far namespace, one write at a time.
    QProcess caller;
    QByteArray screen;
    QObject::connect(&caller, &QProcess::readyReadStandardOutput,
                     [&] { screen += caller.readAllStandardOutput(); });
    far.startInside(caller, {"socat", "-b", "65536", "-", "TCP:" + QString(address) + ":" + port});
    ASSERT_TRUE(caller.waitForStarted(5000));
    ASSERT_TRUE(PumpUntil([&] { return screen.contains(RemoteTexts::EnterPassword); }, 10000))
        << screen.toStdString();

    // The password and a repeated command behind it: the link brings the
    // rest over some 70 ms, long after the answer went out; a lost packet's
    // retransmission makes a pause in it, here in the middle of a line.
    QByteArray typed = "secret\r";
    while (typed.size() < 8007)
        typed += "000511\r";
    const qsizetype cut = 3005;
    caller.write(typed.first(cut));
    ASSERT_TRUE(PumpUntil([&] { return screen.contains(RemoteTexts::FullAccess); }, 10000));
    ASSERT_TRUE(PumpUntil([&] { return server.typedAheadDropped() == cut - 7; }, 10000))
        << server.typedAheadDropped();
    clock.advanceMs(RemoteServer::TypeAheadQuietMs + 10);
    server.tick();
    caller.write(typed.sliced(cut));
    ASSERT_TRUE(PumpUntil([&] { return server.typedAheadDropped() == typed.size() - 7; }, 10000))
        << server.typedAheadDropped();
    EXPECT_TRUE(toPbx.isEmpty()) << toPbx.size()
                                 << " bytes reached the exchange: " << toPbx.left(20).toStdString();

    // After a pause the user's first line counts, whole.
    clock.advanceMs(RemoteServer::TypeAheadQuietMs);
    server.tick();
    caller.write("dis\r");
    ASSERT_TRUE(PumpUntil([&] { return toPbx.size() >= 4; }, 10000));
    Pump(100);
    EXPECT_EQ(toPbx, QByteArray("dis\r"));
    caller.closeWriteChannel();
    caller.kill();
    caller.waitForFinished(5000);
}

// An NMS host in the far namespace: socat writing what it reads to a file.
struct FarHost {
    QProcess p;
    FarHost(NetnsPeer &far, quint16 port, const QString &file)
    {
        far.startInside(
            p, {"socat", "-u",
                QString("TCP-LISTEN:%1,bind=%2,reuseaddr").arg(port).arg(far.there().toString()),
                "OPEN:" + file + ",creat,trunc"});
        p.waitForStarted(5000);
    }
    ~FarHost() { kill(); }
    void kill()
    {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
};

TEST(RemoteFarEnd, AnNmsHostWhosePacketsVanishAndThenDiesLosesNothing)
{
    NetnsPeer far;
    if (!far.skipReason().isEmpty())
        GTEST_SKIP() << far.skipReason().toStdString();
    QTemporaryDir dir;
    const quint16 port = FreeLoopbackPort();
    const QString first = dir.filePath("first"), second = dir.filePath("second");
    auto host = std::make_unique<FarHost>(far, port, first);
    ManualClock clock;
    ScriptedDialogs dialogs;
    const QByteArray address = far.there().toString().toLatin1();
    NmsLink link(NmsLink::Settings{[] { return true; }, [&] { return address; },
                                   [&] { return QByteArray::number(port); }},
                 clock, dialogs);
    Pump(300); // socat listens
    link.start();
    ASSERT_TRUE(PumpUntil([&] { return link.established(); }, 10000));

    // The exchange prints a line every 100 ms; the host reads for a minute,
    // then its packets vanish for half a minute, then it dies.
    QByteArray printed;
    qint64 n = 0;
    auto print = [&](int tenths) {
        for (int i = 0; i < tenths; ++i) {
            clock.advanceMs(100);
            const QByteArray line =
                "S" + QByteArray::number(n++).rightJustified(7, '0') + " record\r\n";
            printed += line;
            link.PbxOutput(line);
            Pump(2);
            if (n % 10 == 0)
                link.prove();
        }
    };
    print(600);
    ASSERT_GT(printed.size() - link.undelivered(), 0) << "what the host read for long is proven";
    ASSERT_TRUE(far.cutFarEnd(true)) << far.errorText().toStdString();
    print(300);
    EXPECT_TRUE(link.ledger().stalled());
    const qint64 provenBefore = printed.size() - link.undelivered();
    // It dies while nothing of it arrives; then its reset gets through.
    host->kill();
    ASSERT_TRUE(far.cutFarEnd(false));
    for (int i = 0; i < 100 && link.established(); ++i) {
        print(1);
        Pump(20);
    }
    ASSERT_FALSE(link.established());
    EXPECT_EQ(link.possiblyLost(), 0);

    // The next host gets everything not proven, from the start of a line.
    host = std::make_unique<FarHost>(far, port, second);
    Pump(300);
    print(80);
    ASSERT_TRUE(PumpUntil([&] { return link.established(); }, 10000));
    print(20);
    ASSERT_TRUE(
        PumpUntil([&] { return QFile(second).size() >= printed.size() - provenBefore; }, 20000));
    Pump(200);
    host->kill();
    QFile a(first), b(second);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray got1 = a.readAll(), got2 = b.readAll();
    // The first host's file is the head of what was printed; the second's
    // runs from a line at or before where the first one's ends, to the end.
    EXPECT_TRUE(printed.startsWith(got1));
    const qsizetype from = printed.indexOf(got2.left(17));
    ASSERT_GE(from, 0);
    EXPECT_TRUE(printed.mid(from) == got2) << got2.size() << " from " << from;
    EXPECT_LE(from, got1.size()) << "nothing between the two files";
    EXPECT_TRUE(from == 0 || printed[from - 1] == '\n');
}

} // namespace
