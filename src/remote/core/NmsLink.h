#pragma once
// NMS forwarding: everything the exchange prints is passed on to an NMS host
// over an outgoing telnet connection (TnCnx). While the
// connection is not up, the output is held in TrapBuf and a new attempt is
// made from the flow of output, when more than six whole seconds have passed
// since the last one (TrapLastTry); the chunk that starts an attempt is held
// too. Once the connection is up, the held text goes out ahead of the next
// chunk, in order. What the host sends is read and dropped; the telnet
// options it asks for are refused, and we never ask for any
// (TelnetProtocol). A telnet host takes a 255 for a command, so each 255 of
// the output (the letter "я" in code page 1251) goes out doubled; the
// output is otherwise sent as it came.
//
// Delivery is at least once. A host that accepts and then dies (a forwarder
// whose far end is down, a service restarting, a host that stops reading and
// resets) has taken bytes that never reach the archive, and the system's
// buffers hold hundreds of kilobytes. So what was written on a connection
// stays held until the connection has proved it: the host's TCP has
// acknowledged the bytes and the connection then stayed up for ProveMs.
// When a connection ends, everything not proven goes back to the head of
// TrapBuf, in order, and is sent again on the next connection; what the
// system had already taken may arrive twice, which is counted and reported.
//
// Nothing is lost quietly:
//  - at most SendWindow bytes wait inside the socket; a slow host leaves the
//    rest in TrapBuf, which drains as the host reads;
//  - TrapBuf holds at most TrapBufCap bytes (over two hours at the line's
//    full rate); past it whole lines are dropped, the oldest first but never
//    the line whose start has gone out already, counted, and the operator is
//    told once;
//  - Save with forwarding on drops the backlog, as the operator expects of a
//    fresh start; what was dropped is counted.
// No connection is made to a host the operator did not configure: until the
// start-up has read the host and port, output is only held.
// Settings are read live: the enable switch at every chunk, host and port
// when a connection is configured (start-up and Save). Durations read the
// monotonic clock.
//
// Bytes reach the socket in one place (send) and come from it in one place
// (hostData), so a protocol layer has one place each to sit.

#include "common/core/Clock.h"
#include "common/core/Dialogs.h"
#include "telnet/core/TelnetProtocol.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <utility>

class QTcpSocket;

class NmsLink : public QObject
{
    Q_OBJECT
public:
    struct Settings {
        std::function<bool()> CBoxTrap;        // forwarding enabled
        std::function<QByteArray()> EipTrap;   // host, as typed
        std::function<QByteArray()> EportTrap; // port, as typed
    };

    static constexpr qint64 TrapBufCap = qint64(32) << 20;
    // Dropping stops this far below the cap, so the cut is not repeated
    // for every chunk.
    static constexpr qint64 TrapBufSlack = qint64(2) << 20;
    static constexpr qint64 SendWindow = qint64(1) << 20;
    // An attempt is made when more than this many whole seconds have passed.
    static constexpr qint64 RetryAfterSecs = 6;
    static constexpr quint16 DefaultPort = 23;
    // Acknowledged bytes count as delivered once the connection has stayed
    // up this long after the acknowledgement.
    static constexpr qint64 ProveMs = 30000;
    static constexpr int ProveCheckMs = 1000;

    NmsLink(Settings settings, Clock &clock, Dialogs &dialogs, QObject *parent = nullptr);
    ~NmsLink() override;

    // Start-up: the host and port are taken from the fields and, when
    // forwarding is enabled, a connection is started. Output held before
    // (there should be none) is kept.
    void start();
    // Save: with forwarding on, the connection starts anew on the host and
    // port as they now stand and the backlog is dropped (the number of bytes
    // dropped is returned); with it off the connection is closed and TrapBuf
    // keeps its text.
    qint64 restart();
    // The window closes: what may still go is handed to the system and the
    // connection is closed.
    void close();
    // The receive path hands over every chunk from the exchange, after the
    // remote user.
    void PbxOutput(const QByteArray &chunk);
    // Whether PbxOutput takes output now: forwarding is on (sent, or held
    // while the link is down).
    bool wantsOutput() const { return settings_.CBoxTrap(); }
    // Releases what the host has proven to have (a timer calls it once a
    // second while connected; tests call it after setting the clock).
    void prove();

    bool established() const;
    // Output held back, oldest first (not counting what was sent and is not
    // proven yet).
    const QByteArray &TrapBuf() const { return trapBuf_; }
    // Everything not proven delivered: held, and sent but not proven.
    qint64 undelivered() const { return trapBuf_.size() + unprovenData_; }
    qint64 unproven() const { return unprovenData_; }
    // Monotonic milliseconds of the last attempt; 0 before the first.
    qint64 TrapLastTry() const { return lastTryMs_; }
    int attempts() const { return attempts_; }
    QHostAddress host() const { return host_; }
    quint16 port() const { return port_; }
    // The connection's socket descriptor, -1 without one.
    qintptr descriptor() const;
    // Lines and bytes dropped at the cap, and bytes dropped by Save.
    qint64 droppedLines() const { return droppedLines_; }
    qint64 droppedBytes() const { return droppedBytes_; }
    qint64 discardedOnSave() const { return discardedOnSave_; }
    // Bytes sent again after a connection ended that the system had already
    // taken: they may reach the host twice.
    qint64 resentBytes() const { return resentBytes_; }

signals:
    void attemptStarted();
    // One line for the month's log and the status bar.
    void report(const QString &text);

private:
    struct Segment {
        QByteArray bytes;     // as on the wire: output with each 255 doubled
        bool control = false; // our own telnet answer: never sent again
    };

    void configure();
    void connectNow();
    void connected(QTcpSocket *s);
    void closeConnection();
    void pump();
    void send(const QByteArray &bytes, bool control);
    void written(QTcpSocket *s, qint64 n);
    void ended(QTcpSocket *s);
    void releaseUpTo(qint64 offset);
    void hostData(QTcpSocket *s);
    void enforceCap();

    Settings settings_;
    Clock &clock_;
    Dialogs &dialogs_;

    QTcpSocket *TnCnx = nullptr;
    QHostAddress host_{QHostAddress::LocalHost};
    quint16 port_ = DefaultPort;
    bool configured_ = false;
    TelnetProtocol telnet_;
    QTimer proveTimer_;

    QByteArray trapBuf_;
    // The last output byte before TrapBuf's head: other than LF, the head
    // continues a line whose start has gone out.
    char beforeHead_ = '\n';
    char lastProven_ = '\n';

    // Everything handed to the current connection and not proven yet, in
    // stream order; offsets count from the connection's first byte.
    std::deque<Segment> sent_;
    qint64 sentFrontDone_ = 0; // bytes of the first segment already proven
    qint64 handed_ = 0;        // handed to the socket
    qint64 written_ = 0;       // taken by the system
    qint64 proven_ = 0;
    qint64 unprovenData_ = 0; // PBX bytes among those not proven
    // (when, acknowledged offset): acknowledgements waiting for ProveMs.
    std::deque<std::pair<qint64, qint64>> acks_;
    qint64 lastProveMs_ = 0;

    qint64 lastTryMs_ = 0;
    int attempts_ = 0;
    qint64 droppedLines_ = 0;
    qint64 droppedBytes_ = 0;
    qint64 discardedOnSave_ = 0;
    qint64 resentBytes_ = 0;
    bool dropReported_ = false;
};
