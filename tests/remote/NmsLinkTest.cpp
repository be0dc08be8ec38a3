// NMS forwarding against a real local sink, with the clock set by hand: the
// retry rhythm, the held text going out first, the cap on the backlog, a
// host that drops the connection, and the telnet protocol on the wire.

#include "ScriptedDialogs.h"
#include "SocketTestSupport.h"
#include "TelnetPeers.h"
#include "TestFiles.h"

#include "common/core/Clock.h"
#include "remote/core/NmsLink.h"
#include "remote/core/TrapBuffer.h"
#include "telnet/core/TelnetProtocol.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include <cerrno>
#include <unistd.h>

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

    // The host goes on reading for the proving time: a line a second,
    // each taken before the next.
    void keepReading(const std::function<qint64()> &received)
    {
        for (qint64 i = 0; i < NmsLink::ProveMs / 1000; ++i) {
            clock.advanceMs(1000);
            const qint64 had = received();
            link->PbxOutput("k\r\n");
            ASSERT_TRUE(PumpUntil([&] { return received() >= had + 3; }));
            Pump(5);
            link->prove();
        }
    }

    void make(const QString &backlogFile = {})
    {
        const QDateTime t0 = clock.now();
        link = std::make_unique<NmsLink>(NmsLink::Settings{[this] { return enabled; },
                                                           [this] { return host; },
                                                           [this] { return port; }, backlogFile},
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

TEST_F(NmsLinkTest, HeldTextGoesOutAsSoonAsTheConnectionIsUp)
{
    Sink sink;
    ASSERT_TRUE(sink.listening);
    port = QByteArray::number(sink.port());
    make();
    link->start();
    link->PbxOutput("A"); // still connecting: held
    EXPECT_EQ(link->TrapBuf(), QByteArray("A"));
    // Held text goes as soon as the connection is up, not with the next chunk.
    ASSERT_TRUE(PumpUntil([&] { return sink.all() == "A"; }));
    EXPECT_TRUE(link->TrapBuf().isEmpty());
    link->PbxOutput("B");
    EXPECT_TRUE(link->TrapBuf().isEmpty());
    ASSERT_TRUE(PumpUntil([&] { return sink.all().size() >= 2; }));
    EXPECT_EQ(sink.all(), QByteArray("AB"));
    link->PbxOutput("C");
    ASSERT_TRUE(PumpUntil([&] { return sink.all().size() >= 3; }));
    EXPECT_EQ(sink.all(), QByteArray("ABC"));
    EXPECT_EQ(link->attempts(), 1);
}

TEST_F(NmsLinkTest, AQuietExchangeDoesNotHoldTheBacklogForever)
{
    const quint16 free = FreeLoopbackPort();
    port = QByteArray::number(free);
    make();
    link->start();
    link->PbxOutput("held\r\n");
    Pump(20); // the refused connect is noticed
    Sink sink(free);
    ASSERT_TRUE(sink.listening);
    // The exchange prints nothing more; the timer's attempts keep the
    // spacing of the retry rule.
    clock.advanceSecs(6);
    link->tick();
    EXPECT_EQ(link->attempts(), 1);
    clock.advanceSecs(1);
    link->tick();
    EXPECT_EQ(link->attempts(), 2);
    ASSERT_TRUE(PumpUntil([&] { return sink.all() == "held\r\n"; }));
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
    ASSERT_TRUE(PumpUntil([&] { return sink.all() == "C"; }));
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
    // to the host and port the fields held at start-up, never to a default
    // the operator did not choose.
    enabled = true;
    link->PbxOutput("y");
    EXPECT_EQ(link->attempts(), 1);
    EXPECT_EQ(link->port(), sink.port());
    EXPECT_EQ(link->TrapBuf(), QByteArray("y"));
    ASSERT_TRUE(PumpUntil([&] { return link->established(); }));
    link->PbxOutput("z");
    ASSERT_TRUE(PumpUntil([&] { return sink.all() == "yz"; }));
}

TEST_F(NmsLinkTest, OutputBeforeTheStartIsHeldAndGoesOnlyWhereConfigured)
{
    Sink sink;
    port = QByteArray::number(sink.port());
    make();
    // The exchange prints before the start-up has configured the link: no
    // attempt anywhere, and the start keeps what was held.
    link->PbxOutput("early ");
    clock.advanceSecs(60);
    link->PbxOutput("output ");
    EXPECT_EQ(link->attempts(), 0);
    link->start();
    EXPECT_EQ(link->attempts(), 1);
    EXPECT_EQ(link->TrapBuf(), QByteArray("early output "));
    ASSERT_TRUE(PumpUntil([&] { return link->established(); }));
    ExpectKeepAlive(link->descriptor());
    link->PbxOutput("now");
    ASSERT_TRUE(PumpUntil([&] { return sink.all() == "early output now"; }));
}

TEST_F(NmsLinkTest, SaveDropsTheBacklogAndCountsIt)
{
    port = QByteArray::number(FreeLoopbackPort());
    make();
    link->start();
    link->PbxOutput("held output");
    Sink sink;
    port = QByteArray::number(sink.port());
    EXPECT_EQ(link->restart().dropped, 11);
    EXPECT_EQ(link->discardedOnSave(), 11);
    EXPECT_TRUE(link->TrapBuf().isEmpty());
    EXPECT_EQ(link->port(), sink.port());
    ASSERT_TRUE(PumpUntil([&] { return link->established(); }));

    // A host or port text that names none leaves the one in force.
    host = "nms.example";
    port = "1F";
    enabled = false;
    EXPECT_EQ(link->restart().dropped, 0);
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

// An NMS host in a thread of its own, on plain sockets: it goes on reading
// (or not) while the console's thread is blocked.
class ThreadSink
{
public:
    explicit ThreadSink(bool reading) : reading_(reading)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(listener_, 1);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &len);
        port = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            const int c = ::accept(listener_, nullptr, nullptr);
            char buf[65536];
            while (!stop_) {
                if (!reading_) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                const ssize_t n = ::recv(c, buf, sizeof buf, MSG_DONTWAIT);
                if (n > 0) {
                    std::lock_guard<std::mutex> g(m_);
                    got_.append(buf, n);
                } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                    break; // the link closed, or reset
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
            ::close(c);
        });
    }
    ~ThreadSink()
    {
        stop_ = true; // a test that failed early waits for no close
        stop();
    }
    // Ends the host (a reset when it read nothing); returns what it read.
    // A reading host reads on until the link has closed: what its queue
    // still held when the link let go is read however long a loaded
    // machine takes.
    QByteArray stop()
    {
        if (thread_.joinable()) {
            if (!reading_)
                stop_ = true;
            thread_.join();
            ::close(listener_);
        }
        std::lock_guard<std::mutex> g(m_);
        return got_;
    }
    quint16 port = 0;

private:
    bool reading_;
    int listener_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex m_;
    QByteArray got_;
};

// A host whose connections misbehave, one behaviour per connection in turn:
// the last one given holds for every later connection.
class FlakyHost
{
public:
    enum class Kind {
        ReadsThenCloses, // reads for ReadMs, then closes: what it read is lost
        StopsReading,    // reads until told to stop; the test resets it
        Keeps,           // the real sink
    };
    static constexpr int ReadMs = 200;

    explicit FlakyHost(QList<Kind> kinds) : kinds_(std::move(kinds))
    {
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                const Kind kind = kinds_.value(int(streams.size()), kinds_.last());
                const int index = int(streams.size());
                streams.push_back(QByteArray());
                sockets.push_back(s);
                QObject::connect(s, &QTcpSocket::readyRead, [this, s, index] {
                    if (index != stopped)
                        streams[index] += s->readAll();
                });
                if (kind == Kind::ReadsThenCloses)
                    QTimer::singleShot(ReadMs, s, [s] { s->close(); });
            }
        });
        server.listen(QHostAddress::LocalHost, 0);
    }
    // The newest connection stops reading: the system's buffers fill.
    void stopReading()
    {
        stopped = int(sockets.size()) - 1;
        sockets.back()->setReadBufferSize(1);
    }

    QTcpServer server;
    std::vector<QByteArray> streams;
    std::vector<QTcpSocket *> sockets;
    int stopped = -1; // the connection that stopped reading

private:
    QList<Kind> kinds_;
};

QByteArray NumberedLines(qint64 &n, int count, const QByteArray &text = " serial record")
{
    QByteArray block;
    for (int i = 0; i < count; ++i)
        block += "S" + QByteArray::number(n++).rightJustified(7, '0') + text + "\r\n";
    return block;
}

TEST_F(NmsLinkTest, HostsThatAcceptAndCloseLoseNothing)
{
    using K = FlakyHost::Kind;
    FlakyHost host({K::ReadsThenCloses, K::ReadsThenCloses, K::ReadsThenCloses, K::Keeps});
    port = QByteArray::number(host.server.serverPort());
    make();
    QStringList reports;
    QObject::connect(link.get(), &NmsLink::report, [&](const QString &t) { reports << t; });
    link->start();

    // The exchange prints all along; each host takes what it can in its
    // 200 ms. The clock moves only while no connection is up, so nothing is
    // ever proven.
    QByteArray printed;
    qint64 n = 0;
    QDeadlineTimer deadline(30000);
    while (host.streams.size() < 4 && !deadline.hasExpired()) {
        const QByteArray block = NumberedLines(n, 2000); // 48 kB
        printed += block;
        link->PbxOutput(block);
        Pump(10);
        if (!link->established())
            clock.advanceMs(500);
    }
    ASSERT_EQ(host.streams.size(), 4u);
    ASSERT_TRUE(PumpUntil([&] { return link->established(); }));
    link->PbxOutput("end\r\n");
    printed += "end\r\n";
    ASSERT_TRUE(PumpUntil([&] { return host.streams[3].size() >= printed.size(); }, 20000));

    // The real sink has every byte, in order, none twice.
    EXPECT_TRUE(host.streams[3] == printed)
        << host.streams[3].size() << " bytes of " << printed.size();
    qint64 lostAtHosts = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(printed.startsWith(host.streams[i])) << "host " << i;
        lostAtHosts += host.streams[i].size();
    }
    EXPECT_GT(lostAtHosts, 0);
    // What the dead hosts read was counted as possibly twice, and said.
    EXPECT_GE(link->resentBytes(), lostAtHosts);
    ASSERT_EQ(reports.size(), 3);
    EXPECT_TRUE(reports[0].startsWith("NMS link: "));
    EXPECT_TRUE(reports[0].endsWith(QString(" bytes sent again after the connection to "
                                            "127.0.0.1:%1 ended; they may arrive twice")
                                        .arg(host.server.serverPort())))
        << reports[0].toStdString();
}

TEST_F(NmsLinkTest, HostThatStopsReadingAndResetsGetsEverythingNotProvenAgain)
{
    using K = FlakyHost::Kind;
    FlakyHost host({K::StopsReading, K::Keeps});
    port = QByteArray::number(host.server.serverPort());
    make();
    link->start();
    ASSERT_TRUE(PumpUntil([&] { return link->established() && !host.sockets.empty(); }));

    // A first part is read, acknowledged, and the connection stays up for
    // the proving time: it is delivered. Each record holds a "я" (255),
    // which the wire carries doubled and the counts take once.
    const QByteArray record = " \xff serial record";
    qint64 n = 0;
    QByteArray printed = NumberedLines(n, 5000, record);
    link->PbxOutput(printed);
    ASSERT_TRUE(PumpUntil(
        [&] { return host.streams[0].size() == TelnetProtocol::escape(printed).size(); }));
    Pump(50);
    link->prove();
    EXPECT_EQ(link->unproven(), printed.size()) << "acknowledged, but not yet read for long";
    clock.advanceMs(NmsLink::ProveMs);
    link->prove();
    EXPECT_EQ(link->unproven(), printed.size()) << "acknowledged is not read";
    QByteArray reading;
    for (qint64 i = 0; i < NmsLink::ProveMs / 1000; ++i) {
        clock.advanceMs(1000);
        const QByteArray line = NumberedLines(n, 1, record);
        reading += line;
        link->PbxOutput(line);
        const qint64 want = TelnetProtocol::escape(printed + reading).size();
        ASSERT_TRUE(PumpUntil([&] { return host.streams[0].size() == want; }));
        Pump(5);
        link->prove();
    }
    EXPECT_EQ(link->unproven(), reading.size())
        << "the first part is proven, what followed is not yet";
    printed += reading;
    const qint64 proven = printed.size() - link->unproven();

    // Then the host stops reading; the system's buffers take what they can,
    // the link holds the rest; then the host resets.
    host.stopReading();
    while (link->TrapBuf().size() < 2 * NmsLink::SendWindow) {
        const QByteArray block = NumberedLines(n, 2000, record);
        printed += block;
        link->PbxOutput(block);
        Pump(5);
    }
    clock.advanceMs(4000);
    link->prove();
    EXPECT_GT(link->unproven(), 0);
    host.sockets[0]->abort();
    ASSERT_TRUE(PumpUntil([&] { return !link->established(); }));
    // Everything not proven is held again, in order, ahead of newer output.
    EXPECT_EQ(link->unproven(), 0);
    EXPECT_TRUE(link->TrapBuf() == printed.mid(proven));
    EXPECT_GT(link->resentBytes(), 0);

    clock.advanceSecs(7);
    link->PbxOutput("Z\r\n");
    printed += "Z\r\n";
    ASSERT_TRUE(PumpUntil([&] { return host.streams.size() == 2 && link->established(); }));
    link->PbxOutput("Y\r\n");
    printed += "Y\r\n";
    const QByteArray again = TelnetProtocol::escape(printed.mid(proven));
    ASSERT_TRUE(PumpUntil([&] { return host.streams[1].size() >= again.size(); }, 20000));
    // The proven part once, the rest on the new connection; what the first
    // connection got beyond the proven part is the counted duplicate.
    EXPECT_TRUE(host.streams[1] == again);
    EXPECT_TRUE(TelnetProtocol::escape(printed).startsWith(host.streams[0]));
    TelnetProtocol wire;
    QByteArray firstOutput, answers;
    wire.receive(host.streams[0], firstOutput, answers);
    EXPECT_GE(link->resentBytes(), firstOutput.size() - proven);
}

TEST_F(NmsLinkTest, AHostThatReadsNothingAndResetsLosesNothing)
{
    // The host's program accepts and never reads; its kernel acknowledges
    // what fits its queue. A minute of output at the line's full rate, then
    // a reset; the next host gets every byte, in order, once.
    using K = FlakyHost::Kind;
    FlakyHost host({K::StopsReading, K::Keeps});
    port = QByteArray::number(host.server.serverPort());
    make();
    QStringList reports;
    QObject::connect(link.get(), &NmsLink::report, [&](const QString &t) { reports << t; });
    link->start();
    ASSERT_TRUE(PumpUntil([&] { return link->established() && !host.sockets.empty(); }));
    host.stopReading();
    QByteArray printed;
    qint64 n = 0;
    for (int i = 0; i < 600; ++i) {
        clock.advanceMs(100);
        const QByteArray line = NumberedLines(n, 12, " \xff record of the minute");
        printed += line;
        link->PbxOutput(line);
        Pump(1);
        link->prove();
    }
    Pump(50);
    link->prove();
    EXPECT_EQ(link->undelivered(), printed.size()) << "nothing is proven: the host never read";
    host.sockets[0]->abort();
    ASSERT_TRUE(PumpUntil([&] { return !link->established(); }));
    EXPECT_TRUE(link->TrapBuf() == printed);
    EXPECT_EQ(link->possiblyLost(), 0);

    clock.advanceSecs(7);
    link->PbxOutput("end\r\n");
    printed += "end\r\n";
    const QByteArray wire = TelnetProtocol::escape(printed);
    ASSERT_TRUE(PumpUntil(
        [&] { return host.streams.size() == 2 && host.streams[1].size() >= wire.size(); }));
    Pump(20);
    EXPECT_TRUE(host.streams[1] == wire) << host.streams[1].size() << " of " << wire.size();
    for (const QString &r : reports)
        EXPECT_FALSE(r.contains("possibly lost")) << r.toStdString();
}

TEST_F(NmsLinkTest, AtCloseTheBacklogIsHandedOnOrKeptForTheNextStart)
{
    for (const bool hostReads : {true, false}) {
        SCOPED_TRACE(hostReads ? "host reads" : "host stopped reading");
        QTemporaryDir dir;
        const QString file = dir.filePath("nms-backlog.tmp");
        // The host is another thread: the close blocks this one.
        ThreadSink first(hostReads);
        port = QByteArray::number(first.port);
        link = std::make_unique<NmsLink>(NmsLink::Settings{[this] { return enabled; },
                                                           [this] { return host; },
                                                           [this] { return port; }, file},
                                         clock, dialogs);
        QStringList reports;
        QObject::connect(link.get(), &NmsLink::report, [&](const QString &t) { reports << t; });
        link->start();
        ASSERT_TRUE(PumpUntil([&] { return link->established(); }));
        // Megabytes, more than a host that stopped reading can queue.
        QByteArray printed;
        qint64 n = 0;
        while (printed.size() < 12 * NmsLink::SendWindow) {
            const QByteArray block = NumberedLines(n, 4000);
            printed += block;
            link->PbxOutput(block);
            QCoreApplication::processEvents();
        }
        if (!hostReads) {
            // The system holds what the full queue refused: written is not
            // acknowledged.
            Pump(50);
            link->prove();
            EXPECT_GT(link->ledger().writtenBytes(), 0);
            EXPECT_LT(link->ledger().ackedBytes(), link->ledger().writtenBytes());
        }
        // A reading host is done well within the time; one that stopped
        // takes all of it.
        link->close(hostReads ? 20000 : 2000);
        if (hostReads) {
            const QByteArray got = first.stop();
            EXPECT_TRUE(got == printed) << got.size() << " of " << printed.size();
            EXPECT_EQ(link->keptAtClose(), 0);
            EXPECT_GT(link->handedAtClose(), 0);
            EXPECT_FALSE(QFile::exists(file));
            ASSERT_EQ(reports.size(), 1);
            EXPECT_TRUE(reports[0].contains("bytes not delivered were none"))
                << reports[0].toStdString();
            continue;
        }
        EXPECT_GT(link->keptAtClose(), 0);
        {
            TrapBuffer kept;
            QString error;
            EXPECT_EQ(kept.load(file, &error), link->keptAtClose());
        }
        ASSERT_EQ(reports.size(), 1);
        EXPECT_TRUE(reports[0].contains(
            QString("%1 bytes not delivered were kept in %2").arg(link->keptAtClose()).arg(file)))
            << reports[0].toStdString();
        // The system had taken bytes the stalled host never proven: they are
        // kept, and said to be possible repeats, here and at the next start.
        qint64 twice = 0;
        {
            TrapBuffer kept;
            QString error;
            kept.load(file, &error, &twice);
        }
        EXPECT_GT(twice, 0);
        EXPECT_TRUE(reports[0].contains(
            QString("the host may have read %1 of them already: they may arrive twice").arg(twice)))
            << reports[0].toStdString();

        // The next start sends the kept bytes first: the host that stopped
        // reading and the next one together have every byte, the second
        // one from where the first stopped reading... or before it.
        Sink second;
        port = QByteArray::number(second.port());
        link = std::make_unique<NmsLink>(NmsLink::Settings{[this] { return enabled; },
                                                           [this] { return host; },
                                                           [this] { return port; }, file},
                                         clock, dialogs);
        QStringList next;
        QObject::connect(link.get(), &NmsLink::report, [&](const QString &t) { next << t; });
        link->start();
        ASSERT_FALSE(next.isEmpty());
        EXPECT_TRUE(
            next[0].contains(QString("up to %1 of them the host may have had already").arg(twice)))
            << next[0].toStdString();
        link->PbxOutput("after\r\n");
        printed += "after\r\n";
        ASSERT_TRUE(PumpUntil([&] { return second.all().endsWith("after\r\n"); }, 20000));
        // Whatever the first host's program read, the second host has the
        // rest, whole lines from where the first host's kernel stopped.
        // The first host's program read nothing: the second has every byte.
        EXPECT_TRUE(first.stop().isEmpty());
        EXPECT_TRUE(second.all() == printed) << second.all().size() << " of " << printed.size();
    }
}

TEST_F(NmsLinkTest, AKilledConsoleLosesNoBacklogItHadKept)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("nms-backlog.tmp");
    port = QByteArray::number(FreeLoopbackPort());
    make(file);
    link->start();
    // The host is away: a backlog grows past the bound and is kept on disk
    // on the timer, as it stands.
    QByteArray printed;
    qint64 n = 0;
    while (printed.size() < NmsLink::PersistFromBytes + 1000) {
        const QByteArray block = NumberedLines(n, 100);
        printed += block;
        link->PbxOutput(block);
    }
    clock.advanceMs(NmsLink::PersistEveryMs);
    link->tick();
    // Killed: no close, nothing saved at the end.
    link.reset();

    // The next start sends the file first; it is killed again before its
    // host could prove anything (once at once, once after the file was
    // written anew), and the start after it still has it all.
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        Sink sink;
        port = QByteArray::number(sink.port());
        make(file);
        link->start();
        ASSERT_TRUE(PumpUntil([&] { return sink.all().size() >= printed.size(); }, 10000))
            << sink.all().size() << " of " << printed.size();
        EXPECT_TRUE(sink.all() == printed) << sink.all().size() << " of " << printed.size();
        if (start == 1) {
            clock.advanceMs(NmsLink::PersistEveryMs);
            link->tick();
        }
        link.reset();
    }
}

TEST_F(NmsLinkTest, TheCapDropsWholeLinesOnlyAfterTheLineInFlight)
{
    Sink sink;
    sink.reading = false; // the host takes a little and then stops reading
    port = QByteArray::number(sink.port());
    make();
    link->start();
    ASSERT_TRUE(PumpUntil([&] { return link->established() && !sink.sockets.empty(); }));
    // Lines of 24 bytes in blocks that do not end where the send window
    // does, so a line is half sent when the cap cuts.
    qint64 n = 0;
    while (link->droppedLines() == 0) {
        link->PbxOutput(NumberedLines(n, 997));
        QCoreApplication::processEvents();
    }
    const qint64 dropped = link->droppedLines();
    sink.reading = true;
    sink.sockets[0]->setReadBufferSize(0);
    sink.streams[0] += sink.sockets[0]->readAll();
    link->PbxOutput("last\r\n");
    ASSERT_TRUE(PumpUntil([&] { return sink.all().endsWith("last\r\n"); }, 30000));

    // Every line at the host is whole; the missing ones are those counted.
    const QList<QByteArray> lines = sink.all().split('\n');
    qint64 expect = 0, missing = 0;
    for (qsizetype i = 0; i + 2 < lines.size(); ++i) {
        const QByteArray &l = lines[i];
        ASSERT_EQ(l.size(), 23) << "line " << i << ": " << l.toStdString();
        ASSERT_TRUE(l.startsWith('S') && l.endsWith(" serial record\r")) << l.toStdString();
        const qint64 number = l.mid(1, 7).toLongLong();
        ASSERT_GE(number, expect);
        missing += number - expect;
        expect = number + 1;
    }
    EXPECT_EQ(expect, n);
    EXPECT_EQ(missing, dropped);
    EXPECT_EQ(link->droppedLines(), dropped);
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
    // Held until proven, and counted as output: each letter once.
    link->prove();
    EXPECT_EQ(link->unproven(), accepted.size() + 28);
    keepReading([&] { return sink.all().size(); });
    EXPECT_EQ(link->undelivered(), NmsLink::ProveMs / 1000 * 3);
}

TEST_F(NmsLinkTest, ATelnetServerRunningASinkGetsEveryLetterIntact)
{
    const QString missing = MissingTelnetPeers();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    // The NMS host: telnetd with a program that records what reaches it,
    // its terminal switched to raw so that nothing is changed on the way.
    // telnetd sets the terminal's modes as our answers to its requests
    // come in: the program switches to raw only once a first line has
    // reached it, sent after every answer, so telnetd has dealt with them
    // all by then (it reads the connection in order).
    QTemporaryDir dir;
    const QString ready = dir.filePath("ready"), out = dir.filePath("out");
    const QString sink = dir.filePath("sink");
    WriteFile(sink, ("#!/bin/sh\nIFS= read -r first\nstty raw -echo\n: > " + ready +
                     "\nexec cat > " + out + "\n")
                        .toLocal8Bit());
    QFile::setPermissions(sink, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TelnetServerPeer server;
    ASSERT_TRUE(server.start(sink)) << server.errorText().toStdString();
    port = QByteArray::number(server.port());
    make();
    link->start();
    // The telnet server asks for 16 options; each refusal is 3 bytes.
    constexpr qint64 Refusals = 16 * 3;
    ASSERT_TRUE(PumpUntil([&] { return link->ledger().handedBytes() >= Refusals; }))
        << link->ledger().handedBytes();
    link->PbxOutput("first\r\n");
    ASSERT_TRUE(PumpUntil([&] { return QFile::exists(ready); }));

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
