// NMS forwarding against a real local sink, with the clock set by hand: the
// retry rhythm, the held text going out first, the cap on the backlog, a
// host that drops the connection, and the telnet protocol on the wire.

#include "ScriptedDialogs.h"
#include "SocketTestSupport.h"
#include "TelnetPeers.h"
#include "TestFiles.h"

#include "common/core/Clock.h"
#include "remote/core/NmsLink.h"
#include "telnet/core/TelnetProtocol.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

class NmsLinkTest : public ::testing::Test
{
protected:
    ManualClock clock;
    ScriptedDialogs dialogs;
    bool enabled = true;
    QByteArray host = "127.0.0.1";
    QByteArray port;
    std::unique_ptr<NmsLink> link;
    QList<qint64> attemptTimes; // seconds after the start

    void make()
    {
        const QDateTime t0 = clock.now();
        link = std::make_unique<NmsLink>(NmsLink::Settings{[this] { return enabled; },
                                                           [this] { return host; },
                                                           [this] { return port; }},
                                         clock, dialogs);
        QObject::connect(link.get(), &NmsLink::attemptStarted,
                         [this, t0] { attemptTimes << t0.secsTo(clock.now()); });
    }
};

TEST_F(NmsLinkTest, UnreachableHostIsTriedEverySevenSecondsAndOutputIsHeldInOrder)
{
    port = QByteArray::number(FreeLoopbackPort());
    make();
    link->start();
    QByteArray expected;
    for (int t = 1; t <= 20; ++t) {
        Pump(20); // the refused connect is noticed
        clock.advanceSecs(1);
        const QByteArray chunk = "line " + QByteArray::number(t) + "\r\n";
        link->PbxOutput(chunk);
        expected += chunk;
    }
    EXPECT_EQ(attemptTimes, QList<qint64>({0, 7, 14}));
    EXPECT_EQ(link->TrapBuf(), expected);
    EXPECT_FALSE(link->established());
}

TEST_F(NmsLinkTest, HeldTextGoesOutAheadOfTheNextChunk)
{
    Sink sink;
    ASSERT_TRUE(sink.listening);
    port = QByteArray::number(sink.port());
    make();
    link->start();
    link->PbxOutput("A"); // still connecting: held
    EXPECT_EQ(link->TrapBuf(), QByteArray("A"));
    ASSERT_TRUE(PumpUntil([&] { return link->established() && !sink.sockets.empty(); }));
    Pump(50);
    EXPECT_TRUE(sink.all().isEmpty()) << "held text waits for the next chunk";
    link->PbxOutput("B");
    EXPECT_TRUE(link->TrapBuf().isEmpty());
    ASSERT_TRUE(PumpUntil([&] { return sink.all().size() >= 2; }));
    EXPECT_EQ(sink.all(), QByteArray("AB"));
    link->PbxOutput("C");
    ASSERT_TRUE(PumpUntil([&] { return sink.all().size() >= 3; }));
    EXPECT_EQ(sink.all(), QByteArray("ABC"));
    EXPECT_EQ(link->attempts(), 1);
}

TEST_F(NmsLinkTest, ChunkThatStartsAnAttemptIsHeldBack)
{
    const quint16 p = FreeLoopbackPort();
    port = QByteArray::number(p);
    make();
    link->start(); // refused: nobody listens yet
    ASSERT_TRUE(PumpUntil([&] { return link->attempts() == 1; }));
    Pump(50);
    Sink sink(p);
    ASSERT_TRUE(sink.listening);
    clock.advanceSecs(7);
    link->PbxOutput("C");
    EXPECT_EQ(link->attempts(), 2);
    EXPECT_EQ(link->TrapBuf(), QByteArray("C"));
    ASSERT_TRUE(PumpUntil([&] { return link->established() && !sink.sockets.empty(); }));
    Pump(50);
    EXPECT_TRUE(sink.all().isEmpty());
    link->PbxOutput("D");
    ASSERT_TRUE(PumpUntil([&] { return sink.all().size() >= 2; }));
    EXPECT_EQ(sink.all(), QByteArray("CD"));
}

TEST_F(NmsLinkTest, DisabledForwardingNeitherSendsNorHolds)
{
    Sink sink;
    port = QByteArray::number(sink.port());
    enabled = false;
    make();
    link->start();
    link->PbxOutput("x");
    EXPECT_EQ(link->attempts(), 0);
    EXPECT_TRUE(link->TrapBuf().isEmpty());

    // Switched on but not saved: the first chunk starts an attempt at once,
    // with the host and port in force (not yet configured: the defaults).
    enabled = true;
    link->PbxOutput("y");
    EXPECT_EQ(link->attempts(), 1);
    EXPECT_EQ(link->port(), NmsLink::DefaultPort);
    EXPECT_EQ(link->TrapBuf(), QByteArray("y"));
}

TEST_F(NmsLinkTest, SaveDropsTheBacklogAndCountsIt)
{
    port = QByteArray::number(FreeLoopbackPort());
    make();
    link->start();
    link->PbxOutput("held output");
    Sink sink;
    port = QByteArray::number(sink.port());
    EXPECT_EQ(link->restart(), 11);
    EXPECT_EQ(link->discardedOnSave(), 11);
    EXPECT_TRUE(link->TrapBuf().isEmpty());
    EXPECT_EQ(link->port(), sink.port());
    ASSERT_TRUE(PumpUntil([&] { return link->established(); }));

    // A host or port text that names none leaves the one in force.
    host = "nms.example";
    port = "1F";
    enabled = false;
    EXPECT_EQ(link->restart(), 0);
    EXPECT_FALSE(link->established());
    link->PbxOutput("ignored");
    enabled = true;
    link->restart();
    EXPECT_EQ(link->port(), sink.port());
    EXPECT_EQ(link->host(), QHostAddress(QHostAddress::LocalHost));
}

TEST_F(NmsLinkTest, FullBacklogDropsTheOldestWholeLinesWithAnExactCount)
{
    port = QByteArray::number(FreeLoopbackPort());
    make();
    link->start();
    // 100-byte lines "00000000 ....\n": the first cut happens when line n
    // takes the backlog past the cap.
    auto line = [](qint64 n) {
        QByteArray l = QByteArray::number(n).rightJustified(8, '0') + ' ';
        return l + QByteArray(100 - l.size() - 1, '.') + '\n';
    };
    const qint64 cap = NmsLink::TrapBufCap;
    const qint64 firstOver = cap / 100 + 1; // lines held when the cap is passed
    for (qint64 n = 0; n < firstOver; ++n)
        link->PbxOutput(line(n));
    // Down to TrapBufCap - TrapBufSlack, cut after the line end that gets it there.
    const qint64 excess = firstOver * 100 - (cap - NmsLink::TrapBufSlack);
    const qint64 dropped = (excess + 99) / 100;
    EXPECT_EQ(link->droppedLines(), dropped);
    EXPECT_EQ(link->droppedBytes(), dropped * 100);
    EXPECT_EQ(link->TrapBuf().size(), (firstOver - dropped) * 100);
    EXPECT_TRUE(link->TrapBuf().startsWith(line(dropped)));
    EXPECT_TRUE(link->TrapBuf().endsWith(line(firstOver - 1)));

    // Told once, however often it happens.
    for (qint64 n = firstOver; n < firstOver + 2 * dropped; ++n)
        link->PbxOutput(line(n));
    EXPECT_GT(link->droppedLines(), dropped);
    Pump(20);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].startsWith(
        QString("warning: The NMS host cannot take the PBX output: the %1 oldest").arg(dropped)));
}

TEST_F(NmsLinkTest, HostThatDropsMidStreamGetsTheUnsentRestAfterTheReconnect)
{
    Sink sink;
    sink.reading = false; // the first host takes a little and then stops reading
    port = QByteArray::number(sink.port());
    make();
    link->start();
    ASSERT_TRUE(PumpUntil([&] { return link->established() && !sink.sockets.empty(); }));

    QByteArray stream;
    qint64 n = 0;
    // Enough that the system's buffers fill and the socket keeps some back.
    while (link->TrapBuf().size() < 2 * NmsLink::SendWindow) {
        QByteArray block;
        for (int i = 0; i < 1000; ++i)
            block += "out \xff" + QByteArray::number(n++) + "\r\n"; // a 255 goes out doubled
        stream += block;
        link->PbxOutput(block);
        QCoreApplication::processEvents();
    }
    const qint64 heldBefore = link->TrapBuf().size();
    const qint64 undeliveredBefore = link->undelivered();
    EXPECT_GT(undeliveredBefore, heldBefore) << "some bytes wait inside the socket";

    sink.sockets[0]->abort();
    ASSERT_TRUE(PumpUntil([&] { return !link->established(); }));
    // Everything the socket had not written is held again, ahead of newer
    // output, and nothing twice.
    EXPECT_EQ(link->undelivered(), link->TrapBuf().size());
    EXPECT_GE(link->TrapBuf().size(), undeliveredBefore);
    EXPECT_TRUE(stream.endsWith(link->TrapBuf()));
    const QByteArray rest = link->TrapBuf();

    sink.reading = true;
    clock.advanceSecs(7);
    link->PbxOutput("Z");
    ASSERT_TRUE(PumpUntil([&] { return link->established() && sink.sockets.size() == 2; }));
    link->PbxOutput("Y");
    const QByteArray expected = TelnetProtocol::escape(rest + "ZY");
    ASSERT_TRUE(PumpUntil([&] { return sink.streams[1].size() >= expected.size(); }, 20000));
    EXPECT_TRUE(sink.streams[1] == expected);
    EXPECT_EQ(link->undelivered(), 0);
}

TEST_F(NmsLinkTest, HostsOptionRequestsAreRefusedOverTheWire)
{
    Sink sink;
    port = QByteArray::number(sink.port());
    make();
    link->start();
    ASSERT_TRUE(PumpUntil([&] { return link->established() && !sink.sockets.empty(); }));
    // DO TERMINAL-TYPE, WILL ECHO, and again DO TERMINAL-TYPE.
    sink.sockets[0]->write(QByteArray("\xff\xfd\x18\xff\xfb\x01welcome\xff\xfd\x18", 15));
    ASSERT_TRUE(PumpUntil([&] { return sink.all().size() >= 6; }));
    Pump(50);
    EXPECT_EQ(sink.all(), QByteArray("\xff\xfc\x18\xff\xfe\x01", 6));
    // Our answers are not PBX output: a drop does not send them again.
    link->PbxOutput("data");
    ASSERT_TRUE(PumpUntil([&] { return sink.all().size() >= 10; }));
    EXPECT_EQ(sink.all().mid(6), QByteArray("data"));
}

TEST_F(NmsLinkTest, EachByte255GoesOutDoubledAndEverythingElseAsItCame)
{
    Sink sink;
    port = QByteArray::number(sink.port());
    make();
    link->start();
    // "Заявка принята" in code page 1251: "я" is 255; р..ю are 240..254.
    const QByteArray accepted = "\xc7\xe0\xff\xe2\xea\xe0 \xef\xf0\xe8\xed\xff\xf2\xe0\r\n";
    link->PbxOutput(accepted); // held while connecting, then sent doubled
    ASSERT_TRUE(PumpUntil([&] { return link->established() && !sink.sockets.empty(); }));
    link->PbxOutput(QByteArray("third \xff byte-255 line\r\n\xf0\xfe\x00\r\0", 28));
    const QByteArray expected =
        "\xc7\xe0\xff\xff\xe2\xea\xe0 \xef\xf0\xe8\xed\xff\xff\xf2\xe0\r\n" +
        QByteArray("third \xff\xff byte-255 line\r\n\xf0\xfe\x00\r\0", 29);
    ASSERT_TRUE(PumpUntil([&] { return sink.all().size() >= expected.size(); }));
    Pump(20);
    EXPECT_EQ(sink.all(), expected);
    EXPECT_EQ(link->undelivered(), 0);
}

TEST_F(NmsLinkTest, ATelnetServerRunningASinkGetsEveryLetterIntact)
{
    const QString missing = MissingTelnetPeers();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    // The NMS host: telnetd with a program that records what reaches it,
    // its terminal switched to raw so that nothing is changed on the way.
    QTemporaryDir dir;
    const QString ready = dir.filePath("ready"), out = dir.filePath("out");
    const QString sink = dir.filePath("sink");
    WriteFile(sink, ("#!/bin/sh\nstty raw -echo\n: > " + ready + "\nexec cat > " + out + "\n")
                        .toLocal8Bit());
    QFile::setPermissions(sink, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TelnetServerPeer server;
    ASSERT_TRUE(server.start(sink)) << server.errorText().toStdString();
    port = QByteArray::number(server.port());
    make();
    link->start();
    ASSERT_TRUE(PumpUntil([&] { return link->established() && QFile::exists(ready); }));

    // "Заявка принята" in code page 1251, and 255 between blanks.
    const QByteArray lines = "\xc7\xe0\xff\xe2\xea\xe0 \xef\xf0\xe8\xed\xff\xf2\xe0\r\n"
                             "third \xff byte-255 line\r\n";
    link->PbxOutput(lines);
    ASSERT_TRUE(PumpUntil([&] { return ReadFile(out).contains("line"); }))
        << ReadFile(out).toHex(' ').toStdString();
    Pump(100);
    // Every letter as sent; CR LF, the protocol's line end, reaches the
    // server's program as the CR of its terminal's Enter.
    EXPECT_EQ(ReadFile(out), QByteArray(lines).replace("\r\n", "\r"));
}

} // namespace
