// The real link on a pseudo-terminal served by the simulated exchange, with
// the receive path and the capture file behind it.

#include "terminal/core/MemorySerialLink.h"
#include "terminal/core/QtSerialLink.h"
#include "terminal/core/ReceivePath.h"

#include "PbxSim.h"
#include "common/core/Clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

struct Console {
    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2007, 3, 5), QTime(10, 0))};
    TerminalScreen screen;
    CaptureFiles files{dir.path(), clock};
    ReceivePath path{screen, &files};
    // Declared after path and so destroyed before it: no chunk can reach a path that is already
    // gone.
    QtSerialLink link;
    int chunks = 0;
    int largestChunk = 0;

    Console()
    {
        files.switchOnForToday();
        // Lines trimmed from the top would be missing from text(), so the limit is set high.
        path.setLineLimit(60000);
        QObject::connect(&link, &SerialLink::chunkReceived, [this](const QByteArray &c) {
            ++chunks;
            largestChunk = std::max(largestChunk, int(c.size()));
            path.SerialPortNG1RxClusterEvent(c);
        });
    }
    // The receive path drops carriage returns, yet the tests look for "\r\n" here: tailText puts
    // the line ends back. The huge argument is there to get the whole screen.
    QByteArray text() const { return screen.tailText(1 << 30); }
    // Handles events until the screen shows the text or the time is up.
    bool waitFor(const QByteArray &wanted, int ms = 10000)
    {
        QDeadlineTimer deadline(ms);
        // The text is looked for before the time is checked, so text already on the screen counts
        // even with ms = 0. Without the event processing below no chunk would arrive at all.
        while (!text().contains(wanted)) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    QByteArray captured() const
    {
        QFile f(files.capturePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

quint32 fnv1a(const QByteArray &bytes)
{
    quint32 h = 2166136261u;
    for (char c : bytes) {
        // The cast keeps bytes above 0x7f from being sign-extended, which would flip the upper 24
        // bits as well. The product wraps modulo 2^32, as the hash requires.
        h ^= quint8(c);
        h *= 16777619u;
    }
    return h;
}

} // namespace

TEST(SerialLinkOnPty, StartUpTextReachesScreenAndCaptureFileAndCommandsAreAnswered)
{
    PbxSim sim;
    // The banner holds a backslash and an n, not a line feed; the text arrives as two lines.
    ASSERT_TRUE(sim.start({"--banner", "VEXA TEST EXCHANGE\\nREADY"}))
        << sim.errorText().toStdString();
    Console console;
    ASSERT_TRUE(console.link.open(sim.devicePath(), 9600));
    EXPECT_TRUE(console.link.isOpen());
    ASSERT_TRUE(console.waitFor("READY\r\n")) << console.text().toStdString();
    EXPECT_TRUE(console.text().contains("VEXA TEST EXCHANGE\r\nREADY\r\n"));
    EXPECT_TRUE(console.captured().contains("VEXA TEST EXCHANGE\r\nREADY\r\n"))
        << console.captured().toStdString();
    EXPECT_LE(console.largestChunk, SerialLink::ChunkSize);

    // Two sends in a row: the second queues behind the first.
    console.link.send("force ext nr ");
    console.link.send("2345 oos.");
    ASSERT_TRUE(console.waitFor("E0")) << console.text().toStdString();
    // The echo shows the two sends joined without a gap and in order.
    EXPECT_TRUE(console.text().contains("force ext nr 2345 oos.")) << console.text().toStdString();

    console.link.close();
    EXPECT_FALSE(console.link.isOpen());
    console.link.send("lost"); // a send on a closed port goes nowhere, silently
}

TEST(SerialLinkOnPty, FloodArrivesCompleteAndInOrder)
{
    PbxSim sim;
    ASSERT_TRUE(sim.start({"--flood", "0.25", "--flood-exit"})) << sim.errorText().toStdString();
    Console console;
    ASSERT_TRUE(console.link.open(sim.devicePath(), 38400));
    ASSERT_TRUE(console.waitFor("FLOOD END", 30000));
    ASSERT_TRUE(console.waitFor(" FNV1A ", 30000));
    // The screen shows the marker as it comes in, but the file gets a line only when it is
    // complete, so events are handled until the marker line is there too.
    QDeadlineTimer deadline(10000);
    while (!console.captured().contains("FLOOD END") && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    const QByteArray captured = console.captured();
    const qsizetype end = captured.indexOf("FLOOD END");
    ASSERT_GE(end, 0);
    // Word 2 is the number of bytes sent before the marker and word 5 their checksum. trimmed()
    // removes the line end, which would otherwise stick to the last word.
    const QList<QByteArray> marker = captured.mid(end).trimmed().split(' ');
    ASSERT_GE(marker.size(), 6);
    const QByteArray flood = captured.left(end);
    EXPECT_EQ(QByteArray::number(flood.size()), marker[2]);
    // number() leaves out leading zeros, so ab12 has to become 0000AB12 to match.
    EXPECT_EQ(QByteArray::number(fnv1a(flood), 16).toUpper().rightJustified(8, '0'), marker[5]);
    // The division rounds down, so this is a lower bound: with chunks of 12, 100 bytes need at
    // least 9 and the check asks for 8.
    EXPECT_GE(console.chunks, int(flood.size() / SerialLink::ChunkSize));
    EXPECT_LE(console.largestChunk, SerialLink::ChunkSize);
}

TEST(SerialLinkOnPty, OpenFailureIsSilent)
{
    QtSerialLink link;
    EXPECT_FALSE(link.open(QString(), 9600));
    EXPECT_FALSE(link.open(QStringLiteral("/dev/vexa-no-such-port"), 9600));
    EXPECT_FALSE(link.isOpen());
    // Nothing is checked after these two calls; on a link that never opened they just have to
    // return.
    link.send("nothing");
    link.setBreak(true);
}

// The in-memory link other tests build on: it must cut and order like the
// real one and lose sends while closed.
TEST(MemorySerialLink, CutsInjectedBytesAndRecordsSendsWhileOpen)
{
    MemorySerialLink link;
    QList<QByteArray> chunks;
    QObject::connect(&link, &SerialLink::chunkReceived, [&](const QByteArray &c) { chunks << c; });
    // 37 bytes make three chunks of 12 and one of 1. They are delivered although the link is not
    // open.
    link.inject("0123456789abcdefghijklmnopqrstuvwxyz!");
    EXPECT_EQ(chunks, (QList<QByteArray>{"0123456789ab", "cdefghijklmn", "opqrstuvwxyz", "!"}));

    link.send("lost");
    // An empty name is refused, so the link stays closed and "lost" is not recorded.
    EXPECT_FALSE(link.open(QString(), 9600));
    ASSERT_TRUE(link.open("/dev/pts/9", 9600));
    link.send("sl ol 5.");
    // An empty send leaves no entry, so only two sends are listed below.
    link.send(QByteArray());
    link.send("y.");
    link.setBreak(true);
    link.setBreak(false);
    EXPECT_EQ(link.sends(), (QList<QByteArray>{"sl ol 5.", "y."}));
    EXPECT_EQ(link.sentBytes(), QByteArray("sl ol 5.y."));
    EXPECT_EQ(link.breaks(), (QList<bool>{true, false}));
    link.close();
    link.send("after close");
    // Closing keeps the earlier record and adds nothing to it.
    EXPECT_EQ(link.sends().size(), 2);
}
