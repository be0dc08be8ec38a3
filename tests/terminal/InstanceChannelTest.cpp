/*
 * Checks both ends of a port offer: first the message text alone, then a real exchange over a
 * local socket. In the socket test one thread plays both consoles' event loop while a second
 * thread makes the offer. Received lists gather in one variable, so later checks build on the
 * earlier exchange. The order matters: the offer to nobody must come before the channel listens.
 */
#include "terminal/core/InstanceChannel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <future>

namespace
{

// Polls instead of sleeping: without a wait flag, processEvents returns once nothing is pending,
// so the loop keeps asking until the deadline. The condition runs many times and must have no side
// effects.
bool pumpUntil(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer d(ms);
    while (!done() && !d.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so a condition met during the last slice still counts although the time is
    // up.
    return done();
}

} // namespace

TEST(InstanceChannel, AMessageIsReadOnlyWhenWholeAndWellFormed)
{
    using P = InstanceChannel::Parse;
    // The leading slash makes this MaxPathBytes + 1 bytes, one over the limit.
    const QByteArray longPath = '/' + QByteArray(InstanceChannel::MaxPathBytes, 'a');
    QByteArray tooMany;
    // Counting from 0 up to and including MaxPorts gives MaxPorts + 1 lines, one too many.
    for (int i = 0; i <= InstanceChannel::MaxPorts; ++i)
        tooMany += "port /dev/ttyS" + QByteArray::number(i) + '\n';
    const struct {
        const char *name;
        QByteArray message;
        P expected;
        QStringList ports;
    } cases[] = {
        {"One", "port /tmp/ttyPBX\n\n", P::Complete, {"/tmp/ttyPBX"}},
        {"Two",
         "port /tmp/a\nport /dev/serial/by-path/pci-0:1\n\n",
         P::Complete,
         {"/tmp/a", "/dev/serial/by-path/pci-0:1"}},
        {"NotYetEnded", "port /tmp/ttyPBX\n", P::Incomplete, {}},
        {"HalfALine", "port /tm", P::Incomplete, {}},
        {"Empty", "\n", P::Refused, {}},
        {"Relative", "port ttyPBX\n\n", P::Refused, {}},
        {"ControlCharacter", "port /tmp/a\rb\n\n", P::Refused, {}},
        {"OtherWord", "open /tmp/a\n\n", P::Refused, {}},
        {"MoreAfterTheEnd", "port /tmp/a\n\nport /tmp/b\n\n", P::Refused, {}},
        {"PathTooLong", "port " + longPath + "\n\n", P::Refused, {}},
        {"EndlessLine", "port " + longPath + "aaaaaa", P::Refused, {}},
        {"TooManyPorts", tooMany + '\n', P::Refused, {}},
    };
    for (const auto &c : cases) {
        QStringList ports;
        EXPECT_EQ(InstanceChannel::parseOffer(c.message, &ports), c.expected) << c.name;
        // A case that is not Complete expects an empty list even when its first line was valid, as
        // in NotYetEnded.
        EXPECT_EQ(ports, c.ports) << c.name;
    }
    // What the later start sends is what the console reads, split anywhere.
    const QStringList offered = {"/tmp/ttyPBX", "/dev/ttyUSB0"};
    const QByteArray m = InstanceChannel::offerMessage(offered);
    // Starts at 0, so no bytes at all also count as Incomplete, and stops one byte short of the
    // whole.
    for (qsizetype cut = 0; cut < m.size(); ++cut)
        EXPECT_EQ(InstanceChannel::parseOffer(m.left(cut), nullptr), P::Incomplete) << cut;
    QStringList back;
    EXPECT_EQ(InstanceChannel::parseOffer(m, &back), P::Complete);
    EXPECT_EQ(back, offered);
}

TEST(InstanceChannel, ALaterStartReachesTheRunningConsoleOverItsOwnSocket)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("vexapbx-0.sock");
    // Nobody listens yet: the later start says so.
    QString error;
    EXPECT_FALSE(InstanceChannel::offerPorts(path, {"/tmp/ttyPBX"}, &error, 500));
    EXPECT_FALSE(error.isEmpty());

    InstanceChannel channel(path);
    QList<QStringList> offers;
    QObject::connect(&channel, &InstanceChannel::portsOffered,
                     [&](const QStringList &p) { offers << p; });
    ASSERT_TRUE(channel.listen());
    // Open to this user only.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                               QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions{});

    // The offer waits in its own thread because this one must keep running events for the channel.
    // If an assertion returns early, the future's destructor waits for the thread, so the captured
    // path outlives it.
    auto later = std::async(std::launch::async, [&] {
        QString e;
        return InstanceChannel::offerPorts(path, {"/tmp/ttyPBX", "/tmp/ttyB"}, &e);
    });
    ASSERT_TRUE(pumpUntil([&] { return !offers.isEmpty(); }, 5000));
    EXPECT_TRUE(later.get());
    // Both ports must arrive in one signal, not one signal each.
    ASSERT_EQ(offers.size(), 1);
    EXPECT_EQ(offers[0], (QStringList{"/tmp/ttyPBX", "/tmp/ttyB"}));

    // A peer that sends nonsense is refused and offers nothing.
    QLocalSocket hostile;
    hostile.connectToServer(path);
    ASSERT_TRUE(hostile.waitForConnected(2000));
    hostile.write("port relative\n\n");
    // A disconnect also ends the wait, so a silent close fails at the reply check below.
    ASSERT_TRUE(pumpUntil(
        [&] {
            return hostile.bytesAvailable() > 0 ||
                   hostile.state() == QLocalSocket::UnconnectedState;
        },
        5000));
    EXPECT_EQ(hostile.readAll(), "refused\n");
    EXPECT_EQ(offers.size(), 1);
}
