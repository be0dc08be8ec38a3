// Soak runs of the remote terminal server and the NMS link over real
// loopback sockets, the clock set by hand so the timed rules take no time:
//   A  1000 wrong passwords in a row
//   B  100 simultaneous callers while a viewer is logged in and output flows
//   C  a caller that streams 100 MB without a CR
//   D  the NMS host down for a simulated hour at the line's full rate
//   E  the cost of forwarding a flood to a viewer and the NMS link
//   F  an NMS host that flaps (accepts and closes) for a simulated hour
//   G  an NMS host that reads, stalls and resets, and a console that is
//      restarted (the backlog kept in its file) during a simulated hour
//   H  (root, real time, about 90 s) an NMS host in a network namespace
//      whose cable is pulled while output flows: how long until the link
//      gives it up and connects again
//   I  (root, real time, about 80 s) a logged-in viewer in a network
//      namespace whose cable is pulled while output flows: how long until
//      the slot is free for the next caller
// Each prints its figures; file descriptors and resident memory are taken
// before and after. Exit status 1 when a check fails.
//   remote_soak [A-I...]   (A-G when none is named)

#include "common/core/Clock.h"
#include "common/core/Dialogs.h"
#include "remote/core/NmsLink.h"
#include "remote/core/RemoteServer.h"
#include "remote/core/RemoteTexts.h"

#include "NetnsSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

// Stands in for a user so that no run can stop at a box: messages are collected in shown,
// questions are answered yes, and prompts for a value or a file come back as cancelled or empty.
class QuietDialogs : public Dialogs
{
public:
    QStringList shown;
    void information(const QString &t) override { shown << t; }
    void error(const QString &t) override { shown << t; }
    void warning(const QString &t) override { shown << t; }
    void errorYes(const QString &t) override { shown << t; }
    bool question(const QString &) override { return true; }
    bool inputBox(const QString &, const QString &, QString &) override { return false; }
    bool askValue(const QString &, const QString &, bool, QString &) override { return false; }
    QString openFile(const QString &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }
    QString chooseFolder(const QString &) override { return {}; }
};

// A clock in whole milliseconds, cheap to read and to move.
class SimClock : public Clock
{
public:
    // A fixed start gives each run the same simulated times. now(), msecsSinceEpoch() and
    // monotonicMs() all derive from this one field, so moving it moves wall time and monotonic
    // time together, whichever a timed rule reads.
    qint64 ms = QDateTime(QDate(2007, 3, 5), QTime(12, 0)).toMSecsSinceEpoch();
    QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(ms); }
    qint64 msecsSinceEpoch() const override { return ms; }
    qint64 monotonicMs() const override { return ms; }
};

// Once set it stays set: a failed check does not stop the run, and main turns the flag into the
// exit status after the last run.
bool failed = false;
// The text names the expectation, not the fault: "FAILED: no socket leaked" means that this did
// not hold.
void check(bool ok, const char *what)
{
    if (!ok) {
        failed = true;
        std::printf("   FAILED: %s\n", what);
    }
}

// The runs compare two of these counts, so whatever the listing itself holds open cancels out. A
// baseline is taken once the listener under test exists, or else the check allows for the extra
// connection.
int fdCount()
{
    return int(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

// Resident memory in kB from a line such as "VmRSS:    5120 kB": cutting the six characters of the
// label and trimming leaves "5120 kB", whose first word is the number. Gives -1 when the file
// cannot be opened or has no such line.
long rssKb()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

bool pumpUntil(const std::function<bool()> &pred, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Port 0 lets the system choose. The listener closes on return, so the number belongs to a port on
// which this process no longer listens: run D uses that as its host that is down, the others open
// their own listener on it.
quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// One client connection that gathers all it is sent. The constructor only starts connecting; the
// rest happens in the event loop, so a run has to pump before it looks at received. The handlers
// hold this, so a Caller must stay at its address, hence the unique_ptr where callers are kept in
// a vector.
struct Caller {
    QTcpSocket socket;
    QByteArray received;
    bool closed = false;
    explicit Caller(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] {
            // The last bytes can arrive together with the close. They are read before closed is
            // set, so a run that waited for closed can compare received with the full text.
            if (socket.isOpen())
                received += socket.readAll();
            closed = true;
        });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
};

// All that a caller is sent before it types. The runs compare with ==, so a single missing or
// extra byte counts as a difference.
const QByteArray Greeting = QByteArray(RemoteTexts::Welcome) + RemoteTexts::EnterPassword;

// A listening RemoteServer with its own clock and settings. The server holds references to clock
// and dialogs and its callbacks point back into this struct, so it is declared last: it is built
// after the members it uses and destroyed before them. What callers get through to the exchange
// ends up in toPbx.
struct Server {
    SimClock clock;
    QuietDialogs dialogs;
    quint16 port = freePort();
    QByteArray toPbx;
    std::unique_ptr<RemoteServer> server;
    Server()
    {
        // "secret" is the password for full access and "look" the one for a viewer; the runs log
        // in with the latter and wait for the ViewerAccess text.
        server = std::make_unique<RemoteServer>(
            RemoteServer::Settings{[] { return true; }, [] { return QByteArray("127.0.0.1"); },
                                   [this] { return QByteArray::number(port); },
                                   [] { return QByteArray("secret"); },
                                   [] { return QByteArray("look"); }},
            RemoteServer::Hooks{[this](const QByteArray &b) { toPbx += b; }, [] { return 0; }},
            clock, dialogs);
        server->start();
    }
    // Moves the clock and calls tick() at once, so a rule that has come due acts now instead of
    // waiting for a timer in real time.
    void later(qint64 ms)
    {
        clock.ms += ms;
        server->tick();
    }
};

// Callers come one after the other, each waited for until it is closed, so the refusal path runs
// from start to end a thousand times. With 80 s added after each caller the run covers more than
// 22 simulated hours (1000 x 80 s = 80000 s) in a short real time.
void wrongPasswords()
{
    std::printf("A  1000 wrong passwords in a row\n");
    Server s;
    const int fd0 = fdCount();
    const long rss0 = rssKb();
    QElapsedTimer t;
    t.start();
    int exact = 0, busy = 0;
    for (int i = 0; i < 1000; ++i) {
        // Read before the caller connects, because it decides which text is the right one: Busy
        // during a lockout, otherwise the greeting followed by the refusal.
        const bool locked = s.server->lockoutRemainingMs() > 0;
        auto c = std::make_unique<Caller>(s.port);
        if (locked) {
            pumpUntil([&] { return c->closed; });
            busy += c->received == RemoteTexts::Busy;
            exact += c->received == RemoteTexts::Busy;
        } else {
            pumpUntil([&] { return c->received == Greeting; });
            c->socket.write("wrong" + QByteArray::number(i) + "\r");
            // The server must have seen the wrong password before the clock moves. Moved earlier,
            // the time would pass before the refusal delay had begun, and the caller would wait
            // for a close that does not come.
            pumpUntil([&] { return s.server->refusing(); });
            s.later(RemoteServer::WrongPasswordDelayMs);
            pumpUntil([&] { return c->closed; });
            exact += c->received == Greeting + RemoteTexts::WrongPassword;
        }
        // Callers 80 s apart: five failures never fall within the failure
        // window, so every caller goes the whole way to the refusal.
        s.clock.ms += 80000;
    }
    // Sockets are released by later turns of the event loop, so the count gets time to fall back
    // before it is judged.
    pumpUntil([&] { return fdCount() <= fd0; }, 3000);
    auto after = std::make_unique<Caller>(s.port);
    // Either text proves that the listener still answers: the greeting normally, Busy if the last
    // failures left a lockout. The second wait starts only after the first has timed out, by which
    // time a Busy has long arrived.
    const bool accepts = pumpUntil([&] { return after->received.contains(Greeting); }) ||
                         pumpUntil([&] { return after->received == RemoteTexts::Busy; });
    // The extra caller's descriptors must be gone before the final count, or they would look like
    // a leak.
    after.reset();
    pumpUntil([&] { return fdCount() <= fd0; }, 3000);
    std::printf("   %d of 1000 callers got exactly their text (%d of them \"Busy\" in a lockout), "
                "%.2f s\n",
                exact, busy, t.elapsed() / 1000.0);
    std::printf("   listener answers afterwards: %s; fds %d -> %d; RSS %ld -> %ld kB\n",
                accepts ? "yes" : "no", fd0, fdCount(), rss0, rssKb());
    check(exact == 1000, "every caller got exactly its text");
    check(accepts, "the listener still accepts");
    check(fdCount() <= fd0, "no socket leaked");
    check(s.toPbx.isEmpty(), "nothing reached the exchange");
}

// The viewer takes the one place for a user, so each of the hundred others must be turned away
// with Busy while the viewer's stream stays complete. At the end the place is freed and one more
// caller must be greeted.
void simultaneousCallers()
{
    std::printf("B  100 simultaneous callers while a viewer is logged in and output flows\n");
    Server s;
    const int fd0 = fdCount();
    const long rss0 = rssKb();
    auto viewer = std::make_unique<Caller>(s.port);
    pumpUntil([&] { return viewer->received == Greeting; });
    viewer->socket.write("look\r");
    pumpUntil([&] { return s.server->RAlogged(); });
    // Waits for the last text of the login, so that clearing received leaves nothing of it to
    // arrive later and shift the comparison with the output.
    pumpUntil([&] { return viewer->received.endsWith(RemoteTexts::ViewerAccess); });
    viewer->received.clear();

    std::vector<std::unique_ptr<Caller>> callers;
    // All connections are started before the event loop runs again, so the server meets them
    // together and not one by one.
    for (int i = 0; i < 100; ++i)
        callers.push_back(std::make_unique<Caller>(s.port));
    QByteArray out;
    qint64 n = 0;
    auto allClosed = [&] {
        for (auto &c : callers)
            if (!c->closed)
                return false;
        return true;
    };
    QElapsedTimer t;
    t.start();
    QDeadlineTimer deadline(20000);
    // Output flows for at least a second, callers or not.
    while ((!allClosed() || t.elapsed() < 1000) && !deadline.hasExpired()) {
        // Twelve numbered bytes, for example "0000000007\r\n" for n = 7, so a lost, repeated or
        // swapped chunk shows in the comparison with out.
        const QByteArray chunk = QByteArray::number(n++).rightJustified(10, '0') + "\r\n";
        out += chunk;
        s.server->PbxOutput(chunk);
        QCoreApplication::processEvents();
    }
    const double busyTime = t.elapsed() / 1000.0;
    // Waits by size only; whether the bytes are the right ones is decided by the comparison below,
    // and a stream that stays short fails there after the timeout.
    pumpUntil([&] { return viewer->received.size() >= out.size(); });
    int exact = 0;
    for (auto &c : callers)
        exact += c->received == RemoteTexts::Busy;
    std::printf(
        "   %d of 100 callers got exactly \"Busy\" in %.2f s; viewer stream %s (%lld bytes)\n",
        exact, busyTime, viewer->received == out ? "identical" : "DIFFERENT", qint64(out.size()));
    check(exact == 100, "every caller got Busy");
    check(viewer->received == out, "the viewer's stream is whole");
    callers.clear();
    // Ends the viewer's session from the server's side. The next caller getting the greeting
    // rather than Busy shows that the place was really given back.
    s.server->DisconnRAuserClick();
    pumpUntil([&] { return viewer->closed; });
    viewer.reset();
    auto next = std::make_unique<Caller>(s.port);
    const bool accepts = pumpUntil([&] { return next->received == Greeting; });
    next.reset();
    pumpUntil([&] { return fdCount() <= fd0; }, 3000);
    std::printf("   listener answers afterwards: %s; fds %d -> %d; RSS %ld -> %ld kB\n",
                accepts ? "yes" : "no", fd0, fdCount(), rss0, rssKb());
    check(accepts, "the listener still accepts");
    check(fdCount() <= fd0, "no socket leaked");
}

// Sends a password that never ends and watches three things: that the server cuts the caller off,
// that memory stays bounded meanwhile, and how much the caller could push before the cut.
void endlessPassword()
{
    std::printf("C  a caller streams 100 MB without a CR\n");
    Server s;
    const long rss0 = rssKb();
    Caller c(s.port);
    pumpUntil([&] { return c.received == Greeting; });
    const QByteArray block(1 << 20, 'x');
    qint64 written = 0;
    QElapsedTimer t;
    t.start();
    long rssMax = rss0;
    while (written < qint64(100) << 20 && !c.closed &&
           c.socket.state() == QAbstractSocket::ConnectedState && t.elapsed() < 30000) {
        // A new block is added only while less than 4 MiB wait in the caller's own socket, so that
        // buffer stays below 5 MiB. It lies in the same process and counts in the measured RSS, so
        // unlimited writing would hide what the server uses.
        if (c.socket.bytesToWrite() < (4 << 20)) {
            c.socket.write(block);
            written += block.size();
        }
        QCoreApplication::processEvents();
        // The refusal waits on the simulated clock. Without this step the server would go on
        // refusing and the stream would run until its size or time limit.
        if (s.server->refusing())
            s.later(RemoteServer::WrongPasswordDelayMs);
        rssMax = qMax(rssMax, rssKb());
    }
    pumpUntil([&] { return c.closed; });
    // What has left the caller's own buffer. Part of it may still sit in the system's socket
    // buffers, so it says how much was pushed, not how much the server read.
    const qint64 taken = written - c.socket.bytesToWrite();
    // The caller never reads, so the close may reach it as a reset that
    // takes the refusal text with it; what it got is shown, not judged.
    const char *reply = c.received == Greeting + RemoteTexts::WrongPassword
                            ? "the refusal text exactly"
                        : c.received == Greeting ? "only the greeting"
                                                 : "other text";
    std::printf("   cut after the caller had pushed %lld MB into its socket (the server keeps at "
                "most %lld bytes of it); the caller read %s; RSS %ld kB, at most %ld kB during "
                "the stream\n",
                taken >> 20, qint64(PasswordInput::MaxBytes + 1), reply, rss0, rssMax);
    check(c.closed, "the stream was cut");
    // The limit is 64 MiB, well under the 100 MiB offered, so a server that stored the whole
    // stream would fail here. The caller's own few MiB are inside the allowance.
    check(rssMax - rss0 < 64 * 1024, "memory stayed flat");
}

// An hour of the exchange's output at 38400 baud (3840 bytes/s), in
// numbered 80-byte records.
QByteArray AnHourAtFullRate()
{
    // 13824000 bytes. The loop below stops with the first record that reaches this size, which the
    // 100 spare bytes of the reservation cover, and the cut at the end makes the length exact. The
    // last record may therefore be incomplete; the runs compare bytes, not records.
    const qint64 total = 3840 * 3600;
    QByteArray stream;
    stream.reserve(total + 100);
    for (qint64 n = 0; stream.size() < total; ++n)
        stream += "CDR " + QByteArray::number(n).rightJustified(10, '0') + ' ' +
                  QByteArray(62, '.') + "\r\n";
    stream.truncate(total);
    return stream;
}

// Nobody listens on the port while an hour of output is fed, so the link has to hold all of it and
// space out its attempts. Then a listener appears on the same port, and the held bytes must arrive
// ahead of the newer ones.
void nmsOutage()
{
    std::printf("D  NMS host down for a simulated hour at 38400 baud (3840 bytes/s)\n");
    SimClock clock;
    QuietDialogs dialogs;
    const quint16 port = freePort();
    NmsLink link(NmsLink::Settings{[] { return true; }, [] { return QByteArray("127.0.0.1"); },
                                   [port] { return QByteArray::number(port); }},
                 clock, dialogs);
    std::vector<qint64> attempts;
    // Notes the simulated time of each attempt, from which the smallest distance between two
    // neighbours is worked out after the feed.
    QObject::connect(&link, &NmsLink::attemptStarted, [&] { attempts.push_back(clock.ms); });
    const int fd0 = fdCount();
    const long rss0 = rssKb();
    const qint64 t0 = clock.ms;
    link.start();

    const QByteArray stream = AnHourAtFullRate();
    const qint64 total = stream.size();
    QElapsedTimer t;
    t.start();
    for (qint64 at = 0, i = 0; at < stream.size(); at += 12, ++i) {
        // The clock follows the position in the stream: byte 3840 lies at 1000 ms, and each chunk
        // of 12 bytes moves time by about 3 ms.
        clock.ms = t0 + at * 1000 / 3840;
        link.PbxOutput(stream.mid(at, 12));
        // Every 512 chunks are 6144 bytes or 1.6 simulated seconds. Refused connections are
        // noticed only here, so the event loop must turn more often than the 7 s between attempts.
        if (i % 512 == 0)
            QCoreApplication::processEvents();
    }
    const double feedTime = t.elapsed() / 1000.0;
    qint64 minGap = 1 << 30;
    for (size_t i = 1; i < attempts.size(); ++i)
        minGap = qMin(minGap, attempts[i] - attempts[i - 1]);
    const qint64 held = link.TrapBuf().size();
    const long rssHeld = rssKb();

    QTcpServer sink;
    sink.listen(QHostAddress::LocalHost, port);
    QByteArray got;
    QTcpSocket *peer = nullptr;
    QObject::connect(&sink, &QTcpServer::newConnection, [&] {
        peer = sink.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, [&] { got += peer->readAll(); });
    });
    // Enough time for the next attempt to be due, whenever the last one was. The output that
    // follows gives the link its occasion to connect.
    clock.ms += 7000;
    link.PbxOutput("NEW1\r\n");
    pumpUntil([&] { return link.established() && peer; });
    t.restart();
    link.PbxOutput("NEW2\r\n");
    // NEW1 is printed before the connection stands and NEW2 after it. Both must come behind the
    // held hour, which would show newer output overtaking the backlog.
    const QByteArray expected = stream + "NEW1\r\nNEW2\r\n";
    pumpUntil([&] { return got.size() >= expected.size(); }, 60000);
    const double drainTime = t.elapsed() / 1000.0;
    std::printf("   %lld bytes held (%lld attempts, at least %.1f s apart), fed in %.2f s; "
                "RSS %ld -> %ld kB while held\n",
                held, qint64(attempts.size()), minGap / 1000.0, feedTime, rss0, rssHeld);
    std::printf("   after the reconnect the host got %lld bytes in %.2f s: %s\n",
                qint64(got.size()), drainTime,
                got == expected ? "every byte once, in order, before the newer output"
                                : "NOT the stream");
    check(held == total, "the whole hour was held");
    check(minGap >= 7000, "attempts at least 7 s apart");
    check(got == expected, "delivered once, in order");
    // Closes the accepted end, so that at most the link's own socket remains above the baseline,
    // which was taken before the link was started.
    delete peer;
    sink.close();
    pumpUntil([&] { return fdCount() <= fd0 + 1; }, 2000);
    std::printf("   fds %d -> %d (the link's own connection stays open)\n", fd0, fdCount());
    check(fdCount() <= fd0 + 1, "no socket leaked");
}

// Measures the time spent inside the two PbxOutput calls apart from the event loop that carries
// the bytes to the peers. Both peers live in this process, so the total time includes their
// reading as well.
void chunkCost()
{
    std::printf("E  cost of forwarding: 32 MiB in 12-byte chunks to a logged-in viewer and an "
                "established NMS link\n");
    Server s;
    Caller viewer(s.port);
    pumpUntil([&] { return viewer.received == Greeting; });
    viewer.socket.write("look\r");
    pumpUntil([&] { return viewer.received.endsWith(RemoteTexts::ViewerAccess); });
    viewer.received.clear();

    QTcpServer sink;
    sink.listen(QHostAddress::LocalHost, 0);
    qint64 sinkBytes = 0;
    QTcpSocket *peer = nullptr;
    QObject::connect(&sink, &QTcpServer::newConnection, [&] {
        peer = sink.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead,
                         [&] { sinkBytes += peer->readAll().size(); });
    });
    const quint16 sinkPort = sink.serverPort();
    NmsLink link(NmsLink::Settings{[] { return true; }, [] { return QByteArray("127.0.0.1"); },
                                   [sinkPort] { return QByteArray::number(sinkPort); }},
                 s.clock, s.dialogs);
    link.start();
    pumpUntil([&] { return link.established() && peer; });
    // The window hands over each read from the serial line in one piece;
    // REMOTE_SOAK_PER_CHUNK=1 hands over every 12-byte chunk on its own.
    const bool batched = qEnvironmentVariableIsEmpty("REMOTE_SOAK_PER_CHUNK");
    QByteArray burst;

    const qint64 total = qint64(32) << 20;
    const QByteArray chunk("0123456789\r\n", 12);
    QElapsedTimer t, own;
    t.start();
    qint64 calls = 0, ownNs = 0;
    // 32 MiB is not a multiple of 12: the loop makes 2796203 calls and hands over 33554436 bytes,
    // four more than total. That is why the amount expected at the peers is computed from calls.
    for (qint64 at = 0; at < total; at += 12, ++calls) {
        // The clock runs from the first to the last chunk of a group of 340 (4080 bytes) and stops
        // before events are processed.
        if (calls % 340 == 0)
            own.start();
        if (batched) {
            burst += chunk;
        } else {
            s.server->PbxOutput(chunk);
            link.PbxOutput(chunk);
        }
        // A serial read hands over a few hundred chunks at a time.
        if (calls % 340 == 339) {
            if (batched) {
                s.server->PbxOutput(burst);
                link.PbxOutput(burst);
                // resize(0) rather than clear(), which would give the buffer's memory back and
                // make each group allocate again.
                burst.resize(0);
            }
            ownNs += own.nsecsElapsed();
            QCoreApplication::processEvents();
        }
    }
    // The last 43 chunks do not fill a group of 340, so in batched mode they still wait here.
    // Without this step both peers would end up short. Their time is not in ownNs, which hardly
    // matters among 2.8 million.
    if (!burst.isEmpty()) {
        s.server->PbxOutput(burst);
        link.PbxOutput(burst);
    }
    const double feed = ownNs / 1e9;
    const qint64 bytes = calls * 12;
    pumpUntil([&] { return viewer.received.size() >= bytes && sinkBytes >= bytes; }, 60000);
    const double all = t.elapsed() / 1000.0;
    std::printf("   %s: %lld chunks handed over in %.2f s of our own time (%.0f ns per chunk "
                "for both), all bytes read by both in-process peers after %.2f s (viewer %lld, "
                "sink %lld bytes)\n",
                batched ? "one call per read" : "one call per chunk", calls, feed,
                feed * 1e9 / double(calls), all, qint64(viewer.received.size()), sinkBytes);
    check(viewer.received.size() == bytes && sinkBytes == bytes, "both peers got everything");
    delete peer;
}

// While the host flaps, what it reads is thrown away, as if lost there. Only the connections of
// the steady phases count as the archive. The link must deliver each byte at least once to those,
// in order, and its own count of possible repeats must cover the repeats that really happened.
void nmsFlapping()
{
    std::printf("F  NMS host that flaps for a simulated hour at 38400 baud: in every 5 minutes "
                "it accepts and closes for 2, then keeps the connection for 3\n");
    SimClock clock;
    QuietDialogs dialogs;
    const qint64 t0 = clock.ms;
    const QByteArray stream = AnHourAtFullRate();
    const qint64 total = stream.size();
    const QByteArray end = "END\r\n";
    const QByteArray expected = stream + end;

    QTcpServer host;
    host.listen(QHostAddress::LocalHost, 0);
    const quint16 port = host.serverPort();
    NmsLink link(NmsLink::Settings{[] { return true; }, [] { return QByteArray("127.0.0.1"); },
                                   [port] { return QByteArray::number(port); }},
                 clock, dialogs);
    qint64 fed = 0;
    bool flapping = false;
    // The archive: what the connections that stayed took, each starting at
    // the offset the link resumed from.
    // Checked as it arrives, not stored, so the figures show the link's
    // memory alone.
    struct Kept {
        // Offset in the printed stream at which this connection starts. With 12000 bytes fed and
        // 2000 not yet proven delivered, a new connection starts at 10000.
        qint64 from;
        qint64 size = 0;
        bool same = true;
        QTcpSocket *socket;
        void take(const QByteArray &expected)
        {
            // Compares the piece with the same stretch of the printed stream. One mismatch leaves
            // same false for good, while size goes on growing.
            const QByteArray b = socket->readAll();
            same = same && expected.mid(from + size, b.size()) == b;
            size += b.size();
        }
    };
    std::vector<std::unique_ptr<Kept>> kept;
    qint64 flaps = 0, lostAtFlaps = 0;
    // Closing times are the time of acceptance plus a constant 2 s on a clock that only moves
    // forward, so the entries are in order and looking at the front is enough.
    std::vector<std::pair<qint64, QTcpSocket *>> flapping_; // close time, connection
    QObject::connect(&host, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = host.nextPendingConnection()) {
            if (flapping) {
                // Reads for two simulated seconds, then closes.
                ++flaps;
                QObject::connect(s, &QTcpSocket::readyRead,
                                 [&, s] { lostAtFlaps += s->readAll().size(); });
                flapping_.push_back({clock.ms + 2000, s});
                continue;
            }
            // The link sends from the head of what it holds, which follows
            // what was proven delivered.
            auto k = std::make_unique<Kept>(Kept{fed - link.undelivered(), 0, true, s});
            // The handler needs a pointer that outlives this scope: k is moved into the vector,
            // but the Kept object it owns stays where it is when the vector grows.
            Kept *kp = k.get();
            QObject::connect(s, &QTcpSocket::readyRead, [kp, &expected] { kp->take(expected); });
            kept.push_back(std::move(k));
        }
    });
    const int fd0 = fdCount();
    link.start();

    QElapsedTimer t;
    t.start();
    std::vector<long> rss;
    qint64 held = 0;
    qint64 nextSample = t0 + 5 * 60000;
    for (qint64 at = 0, i = 0; at < stream.size(); at += 12, ++i) {
        clock.ms = t0 + at * 1000 / 3840;
        // The first two minutes of each five flap. At 6 minutes the remainder is 60000 ms, so the
        // host flaps; at 7 minutes it is 120000 ms, so connections are kept again.
        const bool flapNow = (clock.ms - t0) % (5 * 60000) < 2 * 60000;
        if (flapNow != flapping) {
            flapping = flapNow;
            // The host restarts: its kept connection ends.
            if (flapping && !kept.empty() &&
                kept.back()->socket->state() == QAbstractSocket::ConnectedState) {
                // abort() discards what has not been read. These bytes did arrive, and the link
                // may already count them as delivered, so they are taken first.
                kept.back()->take(expected);
                kept.back()->socket->abort();
            }
        }
        while (!flapping_.empty() && flapping_.front().first <= clock.ms) {
            flapping_.front().second->close();
            flapping_.front().second->deleteLater();
            flapping_.erase(flapping_.begin());
        }
        const QByteArray chunk = stream.mid(at, 12);
        // Raised together with each hand-over, so that fed minus undelivered() gives the right
        // starting offset when a connection is accepted in the event loop.
        fed += chunk.size();
        link.PbxOutput(chunk);
        // The event loop runs every 0.2 simulated seconds.
        if (i % 64 == 0)
            QCoreApplication::processEvents();
        held = qMax(held, link.undelivered());
        // The first sample falls after five minutes, so the growth at start-up does not count
        // against the flat memory demanded below.
        if (clock.ms >= nextSample) {
            rss.push_back(rssKb());
            nextSample += 5 * 60000;
        }
    }
    // From here on connections are kept. After 7 s another attempt is due, and the end mark makes
    // the link take it.
    flapping = false;
    clock.ms += 7000;
    link.PbxOutput(end);
    fed += end.size();
    pumpUntil([&] { return link.established(); });
    link.PbxOutput(QByteArray());
    // Once the last connection has all of it, the archive is whole.
    auto covered = [&] {
        // Length of the unbroken stretch from byte 0. Streams 0..100 and 90..200 cover 200 bytes;
        // one that started at 210 would leave a gap and add nothing.
        qint64 c = 0;
        for (auto &k : kept)
            if (k->from <= c)
                c = qMax(c, k->from + k->size);
        return c;
    };
    pumpUntil([&] { return covered() >= expected.size(); }, 60000);
    const double time = t.elapsed() / 1000.0;

    // Every kept stream is the printed stream from its offset on; overlaps
    // are the duplicates at the archive.
    bool inOrder = true;
    qint64 c = 0, duplicates = 0;
    for (auto &k : kept) {
        inOrder = inOrder && k->from <= c && k->same;
        // The part of this stream that lies before what is already covered. With c = 100 and a
        // stream from 90 to 200, 10 bytes came twice and c moves on to 200.
        duplicates += qMax<qint64>(0, qMin(c, k->from + k->size) - k->from);
        c = qMax(c, k->from + k->size);
    }
    long rssMin = rss.empty() ? 0 : rss[0], rssMax = rssMin;
    for (long r : rss) {
        rssMin = qMin(rssMin, r);
        rssMax = qMax(rssMax, r);
    }
    std::printf("   %lld flapping connections (they read %lld bytes, all lost there), %lld kept "
                "connections, %.2f s\n",
                flaps, lostAtFlaps, qint64(kept.size()), time);
    std::printf("   archive: %lld of %lld bytes, %s; %lld bytes arrived twice, the link counted "
                "%lld as possibly twice\n",
                c, qint64(expected.size()), inOrder ? "every byte in order" : "NOT the stream",
                duplicates, link.resentBytes());
    std::printf("   the link held at most %lld bytes not proven delivered; RSS every 5 simulated "
                "minutes: %ld .. %ld kB; fds %d -> %d\n",
                held, rssMin, rssMax, fd0, fdCount());
    check(inOrder && c == expected.size(), "every byte delivered at least once, in order");
    // The link can only count what may have arrived twice, so its figure has to be at least as
    // large as the repeats seen here.
    check(duplicates <= link.resentBytes(), "duplicates counted");
    check(link.droppedBytes() == 0, "nothing dropped");
    check(rssMax - rssMin < 8 * 1024, "memory flat");
    // The sockets belong to host, which outlives kept. They are deleted here, while the Kept
    // objects their handlers point to still exist.
    for (auto &k : kept)
        delete k->socket;
}

// Adds two hardships to run F: a host that stays connected but stops reading before it resets, and
// a link that is replaced every 7 minutes and has only its file to carry the backlog over. Losses
// are judged by line number, so each of the 345600 lines must arrive whole at least once.
void nmsStallsAndRestarts()
{
    std::printf("G  NMS host that, in every simulated minute, reads for 40 s, stops reading for "
                "20 s and resets; the console restarts every 7 minutes; 38400 baud for an hour\n");
    SimClock clock;
    QuietDialogs dialogs;
    const qint64 t0 = clock.ms;
    // The process number in the name keeps two soak runs apart. A file left under the same name is
    // removed, so the first link starts without a backlog.
    const QString backlog = QDir::temp().filePath(
        QString("vexa-soak-backlog-%1.tmp").arg(QCoreApplication::applicationPid()));
    QFile::remove(backlog);
    QTcpServer host;
    host.listen(QHostAddress::LocalHost, 0);
    const quint16 port = host.serverPort();

    // The archive: every numbered line that arrived whole, counted.
    const qint64 lines = 3840 * 3600 / 40;
    // How often each line arrived whole. The count stops at 255, where a further step would wrap
    // to 0 and make the line look missing.
    std::vector<quint8> seen(size_t(lines), 0);
    qint64 wholeLines = 0, torn = 0;
    struct Conn {
        QTcpSocket *socket;
        QByteArray partial;
    };
    std::vector<std::unique_ptr<Conn>> conns;
    bool reading = true;
    auto take = [&](Conn *c) {
        // Bytes after the last line feed wait in partial for the next read. Each connection has
        // its own, so halves cut by a reset are not joined across two connections but counted as
        // torn.
        c->partial += c->socket->readAll();
        qsizetype start = 0, lf;
        while ((lf = c->partial.indexOf('\n', start)) >= 0) {
            const QByteArray line = c->partial.mid(start, lf + 1 - start);
            start = lf + 1;
            bool ok = line.size() == 41 && line.startsWith('S') &&
                      line.endsWith(" \xff\xff rec\r\n"); // the 255 doubled on the wire
            // A printed line has 40 bytes: S and seven digits, 24 dots and an 8-byte tail. It has
            // 41 on the wire because of the doubled byte. The number is tested against the range
            // because it becomes an index into seen.
            const qint64 n = ok ? line.mid(1, 7).toLongLong(&ok) : -1;
            if (ok && n >= 0 && n < lines) {
                ++wholeLines;
                if (seen[size_t(n)] < 255)
                    ++seen[size_t(n)];
            } else {
                ++torn;
            }
        }
        c->partial.remove(0, start);
    };
    QObject::connect(&host, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = host.nextPendingConnection()) {
            auto c = std::make_unique<Conn>(Conn{s, {}});
            Conn *cp = c.get();
            // In Qt 0 means an unlimited read buffer. With 1 the socket takes in next to nothing,
            // so the system's buffers fill and the sender is held up, as with a host that stopped
            // reading. The handler below uses the same value to tell a stalled connection, which
            // it leaves unread.
            s->setReadBufferSize(reading ? 0 : 1);
            QObject::connect(s, &QTcpSocket::readyRead, [&, cp] {
                if (cp->socket->readBufferSize() == 0)
                    take(cp);
            });
            conns.push_back(std::move(c));
        }
    });
    auto makeLink = [&] {
        // Each link gets the same port and the same backlog file, so a new one can take over what
        // the one before it kept.
        return std::make_unique<NmsLink>(
            NmsLink::Settings{[] { return true; }, [] { return QByteArray("127.0.0.1"); },
                              [port] { return QByteArray::number(port); }, backlog},
            clock, dialogs);
    };
    std::unique_ptr<NmsLink> link = makeLink();
    link->start();
    const int fd0 = fdCount();
    QElapsedTimer t;
    t.start();
    std::vector<long> rss;
    qint64 nextSample = t0 + 5 * 60000, nextRestart = t0 + 7 * 60000;
    qint64 restarts = 0, resets = 0, kept = 0, resent = 0, possiblyLost = 0, maxHeld = 0;
    qint64 lastSecond = -1;
    for (qint64 n = 0; n < lines; n += 12) {
        // Twelve lines (480 bytes, an eighth of a second at the line's rate).
        QByteArray chunk;
        for (qint64 k = n; k < qMin(lines, n + 12); ++k)
            chunk += "S" + QByteArray::number(k).rightJustified(7, '0') +
                     QByteArray(40 - 8 - 8, '.') + " \xff rec\r\n";
        clock.ms = t0 + n * 40 * 1000 / 3840;
        const qint64 inMinute = (clock.ms - t0) % 60000;
        const bool readNow = inMinute < 40000;
        // Acts only at a change of phase: at 40 s the newest connection is throttled, at the start
        // of the next minute it is reset. Connections opened in between get their buffer size on
        // arrival.
        if (readNow != reading) {
            reading = readNow;
            if (!conns.empty()) {
                QTcpSocket *s = conns.back()->socket;
                if (reading) {
                    // The minute's end: the stalled host resets, and its
                    // connection is gone (its memory with it).
                    s->abort();
                    ++resets;
                    s->deleteLater();
                    conns.pop_back();
                } else {
                    s->setReadBufferSize(1);
                }
            }
        }
        link->PbxOutput(chunk);
        QCoreApplication::processEvents();
        // Eight chunks share a simulated second; the first one of each new second calls prove().
        if ((clock.ms - t0) / 1000 != lastSecond) {
            lastSecond = (clock.ms - t0) / 1000;
            link->prove();
        }
        maxHeld = qMax(maxHeld, link->undelivered());
        if (clock.ms >= nextRestart) {
            nextRestart += 7 * 60000;
            // The old link must be done with the file before makeLink() builds its successor,
            // since the assignment destroys the old one only afterwards. Its counters are added up
            // first because the new link has its own.
            link->close(300);
            kept += link->keptAtClose();
            resent += link->resentBytes();
            possiblyLost += link->possiblyLost();
            link = makeLink();
            link->start();
            ++restarts;
        }
        if (clock.ms >= nextSample) {
            rss.push_back(rssKb());
            nextSample += 5 * 60000;
        }
    }
    // The host reads again for good; everything held goes out.
    reading = true;
    for (auto &c : conns)
        if (c->socket->state() == QAbstractSocket::ConnectedState)
            c->socket->abort();
    // Walks through all lines on each call, so the wait below scans the whole table at each turn
    // of the loop.
    auto missing = [&] {
        qint64 m = 0;
        for (quint8 v : seen)
            m += v == 0;
        return m;
    };
    // The exchange goes on printing now and then (empty chunks here): the
    // link connects again from the flow of output.
    pumpUntil(
        [&] {
            // Each turn is 100 simulated ms, so the condition below holds once in ten turns and
            // prove() again runs once a simulated second. The limit of 60 s is real time.
            clock.ms += 100;
            link->PbxOutput(QByteArray());
            if (clock.ms % 1000 < 100)
                link->prove();
            return missing() == 0;
        },
        60000);
    // The link still running was not part of the sums made at the restarts.
    resent += link->resentBytes();
    possiblyLost += link->possiblyLost();
    qint64 twice = 0;
    // Copies beyond the first: a line that came three times adds 2.
    for (quint8 v : seen)
        twice += v > 1 ? v - 1 : 0;
    long rssMin = rss.empty() ? 0 : rss[0], rssMax = rssMin;
    for (long r : rss) {
        rssMin = qMin(rssMin, r);
        rssMax = qMax(rssMax, r);
    }
    std::printf("   RSS kB:");
    for (long r : rss)
        std::printf(" %ld", r);
    std::printf("\n");
    std::printf("   %lld resets, %lld restarts (%lld bytes kept in the file across them), %lld "
                "connections, %.2f s\n",
                resets, restarts, kept, resets + qint64(conns.size()), t.elapsed() / 1000.0);
    std::printf("   archive: %lld of %lld lines missing, %lld lines arrived twice or more, %lld "
                "torn pieces at resets; the link counted %lld bytes as possibly twice, %lld as "
                "possibly lost\n",
                missing(), lines, twice, torn, resent, possiblyLost);
    std::printf("   the link held at most %lld bytes not proven delivered; RSS every 5 simulated "
                "minutes: %ld .. %ld kB; fds %d -> %d\n",
                maxHeld, rssMin, rssMax, fd0, fdCount());
    for (qint64 i = 0, shown = 0; i < lines && shown < 5; ++i)
        if (seen[size_t(i)] == 0 && (i == 0 || seen[size_t(i - 1)] != 0)) {
            qint64 j = i;
            while (j < lines && seen[size_t(j)] == 0)
                ++j;
            std::printf("   missing lines %lld..%lld\n", i, j - 1);
            ++shown;
        }
    check(missing() == 0, "every line delivered at least once");
    check(possiblyLost == 0, "no possible losses");
    check(link->droppedBytes() == 0, "nothing dropped");
    check(rssMax - rssMin < 4 * 1024, "memory flat");
    // The link goes first, so no link that uses the backlog file is left when it is removed. The
    // sockets follow while the Conn objects their handlers point to still exist.
    link.reset();
    for (auto &c : conns)
        delete c->socket;
    QFile::remove(backlog);
}

// A pulled cable sends no close, so the link has to find out by itself that the host is gone. That
// depends on the system's network timing, so this run uses the real clock.
void nmsCablePulled()
{
    std::printf("H  NMS host in a network namespace, its cable pulled while a line a second "
                "flows (real time)\n");
    NetnsPeer far;
    // Without the means to set up a namespace the run is skipped and does not count as failed.
    if (!far.skipReason().isEmpty()) {
        std::printf("   skipped: %s\n", qPrintable(far.skipReason()));
        return;
    }
    SystemClock clock;
    QuietDialogs dialogs;
    const quint16 port = freePort();
    QProcess host;
    // The listener inside discards what it reads. fork keeps it listening after the first
    // connection; without it the link could not connect a second time.
    far.startInside(
        host,
        {"socat", "-u",
         QString("TCP-LISTEN:%1,bind=%2,reuseaddr,fork").arg(port).arg(far.there().toString()),
         "OPEN:/dev/null"});
    host.waitForStarted(5000);
    // waitForStarted() says that the process runs, not that it listens yet.
    QThread::msleep(300);
    const QByteArray address = far.there().toString().toLatin1();
    NmsLink link(NmsLink::Settings{[] { return true; }, [&] { return address; },
                                   [&] { return QByteArray::number(port); }},
                 clock, dialogs);
    link.start();
    check(pumpUntil([&] { return link.established(); }), "connected");
    qint64 n = 0;
    auto line = [&] {
        link.PbxOutput("S" + QByteArray::number(n++).rightJustified(7, '0') + " record\r\n");
    };
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3000) {
        line();
        // The condition is never true, so this pumps events for a full second and sets the pace of
        // one line a second.
        pumpUntil([] { return false; }, 1000);
    }
    far.cutFarEnd(true);
    QElapsedTimer cut;
    cut.start();
    // Lines go on being printed while the cable is out. The loop waits far longer than the 100 s
    // allowed below, so a late result is still measured and shown. The wait ends as soon as the
    // link gives up, which keeps the time from being rounded to whole seconds.
    while (link.established() && cut.elapsed() < 300000) {
        line();
        pumpUntil([&] { return !link.established(); }, 1000);
    }
    const double gone = cut.elapsed() / 1000.0;
    far.cutFarEnd(false);
    QElapsedTimer back;
    back.start();
    while (!link.established() && back.elapsed() < 60000) {
        // The link connects again from the flow of output, so lines must keep coming here as well.
        line();
        pumpUntil([&] { return link.established(); }, 1000);
    }
    std::printf("   the link gave the host up %.1f s after the cable was pulled; connected again "
                "%.1f s after it was plugged in; %lld bytes held meanwhile\n",
                gone, back.elapsed() / 1000.0, link.undelivered());
    check(gone < 100, "a vanished host is dropped in about a minute");
    check(link.established(), "connected again");
    host.kill();
    host.waitForFinished(5000);
}

// The counterpart of run H for the server: a viewer that vanished without a close holds the one
// place for a user, and the time until that place is free again is measured.
void viewerCablePulled()
{
    std::printf("I  viewer in a network namespace, its cable pulled while a line a second "
                "flows (real time)\n");
    NetnsPeer far;
    if (!far.skipReason().isEmpty()) {
        std::printf("   skipped: %s\n", qPrintable(far.skipReason()));
        return;
    }
    SystemClock clock;
    QuietDialogs dialogs;
    const quint16 port = freePort();
    // The server listens on this side's address of the link between the namespaces, since the
    // loopback address cannot be reached from inside the other one.
    const QByteArray address = far.here().toString().toLatin1();
    RemoteServer server(RemoteServer::Settings{[] { return true; }, [&] { return address; },
                                               [&] { return QByteArray::number(port); },
                                               [] { return QByteArray("secret"); },
                                               [] { return QByteArray("look"); }},
                        RemoteServer::Hooks{[](const QByteArray &) {}, [] { return qint64(0); }},
                        clock, dialogs);
    server.start();
    QProcess viewer;
    QByteArray screen;
    QObject::connect(&viewer, &QProcess::readyReadStandardOutput,
                     [&] { screen += viewer.readAllStandardOutput(); });
    // The viewer's standard input and output are joined to the connection: what is written to the
    // process is typed at the server, and the server's output gathers in screen.
    far.startInside(viewer, {"socat", "-", QString("TCP:%1:%2").arg(QString(address)).arg(port)});
    viewer.waitForStarted(5000);
    check(pumpUntil([&] { return screen.contains("Enter password:"); }), "welcomed");
    viewer.write("look\r");
    check(pumpUntil([&] { return server.RAlogged(); }), "logged in");
    qint64 n = 0;
    auto line = [&] {
        server.PbxOutput("S" + QByteArray::number(n++).rightJustified(7, '0') + " record\r\n");
    };
    for (int i = 0; i < 3; ++i) {
        line();
        pumpUntil([] { return false; }, 1000);
    }
    far.cutFarEnd(true);
    QElapsedTimer cut;
    cut.start();
    // userConnected() turning false is taken as the place being free. The limit of 400 s again
    // exceeds the allowed 100 s, so that a late result has a figure.
    while (server.userConnected() && cut.elapsed() < 400000) {
        line();
        pumpUntil([&] { return !server.userConnected(); }, 1000);
    }
    const double gone = cut.elapsed() / 1000.0;
    far.cutFarEnd(false);
    std::printf("   the slot was free %.1f s after the cable was pulled (panel 8: %s)\n", gone,
                qPrintable(server.panel8Text()));
    check(gone < 100, "a vanished viewer frees the slot in about a minute");
    viewer.kill();
    viewer.waitForFinished(5000);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray only = argc > 1 ? QByteArray(argv[1]) : QByteArray("ABCDEFG");
    const std::pair<char, void (*)()> runs[] = {{'A', wrongPasswords},
                                                {'B', simultaneousCallers},
                                                {'C', endlessPassword},
                                                {'D', nmsOutage},
                                                {'E', chunkCost},
                                                {'F', nmsFlapping},
                                                {'G', nmsStallsAndRestarts},
                                                {'H', nmsCablePulled},
                                                {'I', viewerCablePulled}};
    for (const auto &[letter, run] : runs)
        if (only.contains(letter))
            run();
    std::printf(failed ? "remote_soak: FAILED\n" : "remote_soak: all checks passed\n");
    return failed ? 1 : 0;
}
