#include "telnet/core/TelnetSession.h"
#include "telnet/core/SocketErrors.h"

#include "LoopbackPort.h"
#include "TestHost.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include <netinet/in.h>
#include <unistd.h>

namespace
{

// A port on 127.0.0.1 where nobody listens.
struct Recorder {
    QList<int> connected, closed;
    QByteArray data;
    explicit Recorder(TelnetSession &s)
    {
        QObject::connect(&s, &TelnetSession::sessionConnected, [this](int e) { connected << e; });
        QObject::connect(&s, &TelnetSession::sessionClosed, [this](int e) { closed << e; });
        QObject::connect(&s, &TelnetSession::dataAvailable,
                         [this](const QByteArray &b) { data += b; });
    }
};

// Connects the session to the host and waits until both ends see it.
bool Connect(TelnetSession &s, TestHost &host)
{
    s.setAddr("127.0.0.1");
    s.setPort(host.portText());
    s.connectToHost();
    return host.waitForPeer() && PumpUntil([&] { return s.connected(); });
}

} // namespace

TEST(TelnetSession, RefusedConnectionReports10061)
{
    TelnetSession s;
    Recorder r(s);
    s.setAddr("127.0.0.1");
    s.setPort(QByteArray::number(FreeLoopbackPort()));
    EXPECT_EQ(s.connectToHost(), QString());
    EXPECT_EQ(s.state(), TelnetSession::Connecting);
    ASSERT_TRUE(PumpUntil([&] { return !r.connected.isEmpty(); }));
    EXPECT_EQ(r.connected, QList<int>{SocketErrors::ConnectionRefused});
    EXPECT_EQ(s.state(), TelnetSession::Closed);
    EXPECT_TRUE(r.closed.isEmpty());
}

TEST(TelnetSession, AConnectWithoutAnswerTimesOutWith10060)
{
    // A listener whose accept queue is full drops further connection
    // requests, so the attempt waits for an answer that never comes.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(fd, 0), 0);
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
    const QByteArray port = QByteArray::number(ntohs(sa.sin_port));
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    for (int i = 0; i < 3; ++i) {
        fillers.push_back(std::make_unique<QTcpSocket>());
        fillers.back()->connectToHost(QHostAddress::LocalHost, ntohs(sa.sin_port));
    }
    PumpUntil([] { return false; }, 200);

    TelnetSession s;
    Recorder r(s);
    s.setConnectTimeout(600);
    s.setAddr("127.0.0.1");
    s.setPort(port);
    s.connectToHost();
    ASSERT_TRUE(PumpUntil([&] { return !r.connected.isEmpty(); }, 5000));
    EXPECT_EQ(r.connected, QList<int>{SocketErrors::TimedOut});
    EXPECT_EQ(s.state(), TelnetSession::Closed);
    ::close(fd);
}

TEST(TelnetSession, DataBothWaysAndTheHostClosing)
{
    TestHost host;
    TelnetSession s;
    Recorder r(s);
    s.setAddr("127.0.0.1");
    s.setPort(host.portText());
    s.connectToHost();
    ASSERT_TRUE(PumpUntil([&] { return !r.connected.isEmpty(); }));
    EXPECT_EQ(r.connected, QList<int>{0});
    EXPECT_TRUE(s.connected());
    ASSERT_TRUE(host.waitForPeer());

    // A 255 (the letter "я") goes out doubled; the host's option request is
    // refused on the wire and kept out of the data, its doubled 255 is one.
    EXPECT_TRUE(s.send("ls \xff\r\n"));
    EXPECT_TRUE(host.waitForReceived("ls \xff\xff\r\n"));
    host.send("\xff\xfd\x18"
              "file \xff\xff\xf0\r\n");
    EXPECT_TRUE(PumpUntil([&] { return r.data == "file \xff\xf0\r\n"; }));
    EXPECT_TRUE(host.waitForReceived("ls \xff\xff\r\n\xff\xfc\x18"));

    // While open, neither address nor port changes and no second connect.
    EXPECT_EQ(s.setAddr("127.0.0.2"), "Cannot change Addr if not closed");
    EXPECT_EQ(s.setAddr("127.0.0.1"), QString());
    EXPECT_EQ(s.setPort("1"), "Cannot change Port if not closed");
    EXPECT_EQ(s.connectToHost(), "Connect: Socket already in use");

    host.send("bye\r\n");
    host.closePeer();
    ASSERT_TRUE(PumpUntil([&] { return !r.closed.isEmpty(); }));
    EXPECT_EQ(r.closed, QList<int>{0});
    EXPECT_TRUE(r.data.endsWith("bye\r\n")); // the last words are not lost
    EXPECT_FALSE(s.connected());
    EXPECT_FALSE(s.send("x"));
}

TEST(TelnetSession, TheHostResettingEndsTheSession)
{
    TestHost host;
    TelnetSession s;
    Recorder r(s);
    ASSERT_TRUE(Connect(s, host));
    host.resetPeer();
    ASSERT_TRUE(PumpUntil([&] { return !r.closed.isEmpty(); }));
    // Qt reports a reset like an orderly close; either way it is one close.
    EXPECT_EQ(r.closed.size(), 1);
    EXPECT_EQ(s.state(), TelnetSession::Closed);
    // and a new session can start
    TestHost other;
    EXPECT_EQ(s.setPort(other.portText()), QString());
    EXPECT_EQ(s.connectToHost(), QString());
    EXPECT_TRUE(other.waitForPeer());
}

TEST(TelnetSession, ClosingDropsTheConnectionAndReportsAnOrderlyClose)
{
    TestHost host;
    TelnetSession s;
    Recorder r(s);
    ASSERT_TRUE(Connect(s, host));
    s.close();
    EXPECT_EQ(r.closed, QList<int>{0});
    EXPECT_TRUE(PumpUntil([&] { return host.peer->state() == QAbstractSocket::UnconnectedState; }));
    s.close(); // nothing more to report
    EXPECT_EQ(r.closed.size(), 1);
}
