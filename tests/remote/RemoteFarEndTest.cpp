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

#include <gtest/gtest.h>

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

    // The password and a repeated command behind it in one write: the link
    // brings the rest over some 70 ms, long after the answer went out.
    QByteArray typed = "secret\r";
    while (typed.size() < 8007)
        typed += "000511\r";
    caller.write(typed);
    ASSERT_TRUE(PumpUntil([&] { return screen.contains(RemoteTexts::FullAccess); }, 10000));
    // The clock stands still: however the stream is split, no pause comes.
    Pump(1500);
    EXPECT_TRUE(toPbx.isEmpty()) << toPbx.size() << " bytes reached the exchange";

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

} // namespace
