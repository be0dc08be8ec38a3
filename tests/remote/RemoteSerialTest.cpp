// A full remote user's paste through the real serial link to the simulated
// exchange, which echoes every key: the paste reaches the exchange whole
// and in order while the server reads the user's socket only as fast as the
// line takes it.

#include "PbxSim.h"
#include "ScriptedDialogs.h"
#include "SocketTestSupport.h"

#include "common/core/Clock.h"
#include "remote/core/RemoteServer.h"
#include "remote/core/RemoteTexts.h"
#include "terminal/core/QtSerialLink.h"

#include <gtest/gtest.h>

TEST(RemoteUserOnSerialLine, PasteReachesTheExchangeWholeAndInOrder)
{
    PbxSim sim;
    // Keys are echoed and never answered; the line runs at about 9600 baud.
    ASSERT_TRUE(sim.start({"--no-banner", "--silent", "--bps", "960"}))
        << sim.errorText().toStdString();
    QtSerialLink link;
    ASSERT_TRUE(link.open(sim.devicePath(), 9600));
    QByteArray echo;
    QObject::connect(&link, &SerialLink::chunkReceived,
                     [&](const QByteArray &chunk) { echo += chunk; });

    ManualClock clock;
    ScriptedDialogs dialogs;
    const QByteArray port = QByteArray::number(FreeLoopbackPort());
    qint64 highestPending = 0;
    RemoteServer server(
        RemoteServer::Settings{[] { return true; }, [] { return QByteArray("127.0.0.1"); },
                               [&] { return port; }, [] { return QByteArray("secret"); },
                               [] { return QByteArray(); }},
        RemoteServer::Hooks{[&](const QByteArray &b) { link.send(b); },
                            [&] {
                                highestPending = qMax(highestPending, link.pendingBytes());
                                return link.pendingBytes();
                            }},
        clock, dialogs);
    server.start();
    ASSERT_TRUE(server.listening());

    Caller user(server.listenPort());
    ASSERT_TRUE(user.waitFor(QByteArray(RemoteTexts::Welcome) + RemoteTexts::EnterPassword));
    user.send("secret\r");
    ASSERT_TRUE(user.waitFor(RemoteTexts::FullAccess));
    clock.advanceMs(RemoteServer::TypeAheadQuietMs); // the user reads the answer

    // Lines ended by "." (echoed, never answered: the exchange is silent),
    // shorter than the exchange's line limit.
    QByteArray paste;
    for (int i = 0; paste.size() < 3000; ++i)
        paste += "key" + QByteArray::number(i) + (i % 20 == 19 ? '.' : ' ');
    user.send(paste);
    ASSERT_TRUE(PumpUntil([&] { return echo.size() >= paste.size(); }, 30000))
        << echo.size() << " of " << paste.size() << " bytes echoed";
    EXPECT_EQ(echo, paste);
    EXPECT_LT(highestPending, 2 * RemoteServer::SerialHighWater)
        << "the server takes no more from the user than the line can soon write";
}
