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
// buffers hold megabytes. So what was written on a connection stays held
// until the host has proven it (DeliveryLedger: the host went on reading for
// the proving time past it). When a connection ends, everything not proven
// goes back to the head of TrapBuf, from the start of the line in flight,
// and is sent again on the next connection; what may arrive twice and what
// may have been lost are counted and reported. A new connection gets the
// held output as soon as it is up.
//
// Nothing is lost quietly:
//  - at most SendWindow bytes wait inside the socket; a slow host leaves the
//    rest in TrapBuf, which drains as the host reads;
//  - TrapBuf holds at most TrapBufCap bytes (TrapBuffer); past it whole
//    lines are dropped, counted, and the operator is told once;
//  - Save with forwarding on keeps the backlog for the same host; for
//    another host it drops it, as the operator expects of a fresh start, and
//    what was dropped is counted;
//  - at the end of the session a connected link has CloseGraceMs to hand on
//    what it holds; the rest is kept in the backlog file and goes out first
//    after the next start; the counts are logged either way;
//  - while a backlog of PersistFromBytes or more is not proven, or the file
//    still holds bytes not proven, the file is written anew every
//    PersistEveryMs, so a crash or kill loses no more than that time's
//    output (what it keeps may arrive twice, and is counted so).
// While anything is held and the link is down, a timer makes the attempts
// too (with the same spacing), so a quiet exchange does not hold it forever.
// A host that vanishes with bytes unacknowledged is dropped after
// UserTimeoutSecs (TCP_USER_TIMEOUT), and the link connects again.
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
#include "remote/core/DeliveryLedger.h"
#include "remote/core/TrapBuffer.h"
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
        // Where the backlog left at the end of a session is kept; empty:
        // nowhere (it is then counted as lost).
        QString backlogFile;
    };

    static constexpr qint64 TrapBufCap = TrapBuffer::Cap;
    static constexpr qint64 TrapBufSlack = TrapBuffer::Slack;
    static constexpr qint64 SendWindow = qint64(1) << 20;
    // An attempt is made when more than this many whole seconds have passed.
    static constexpr qint64 RetryAfterSecs = 6;
    static constexpr quint16 DefaultPort = 23;
    static constexpr qint64 ProveMs = DeliveryLedger::ProveMs;
    static constexpr int ProveCheckMs = 1000;
    static constexpr int CloseGraceMs = 3000;
    static constexpr qint64 PersistFromBytes = 64 * 1024;
    static constexpr qint64 PersistEveryMs = 5000;

    // What a Save did to the backlog.
    struct Restart {
        qint64 dropped = 0; // output held for the old host, not sent on
        qint64 sent = 0;    // of it, sent to the old host (may have reached it)
    };

    NmsLink(Settings settings, Clock &clock, Dialogs &dialogs, QObject *parent = nullptr);
    ~NmsLink() override;

    // Start-up: the backlog kept at the end of the last session is read
    // back ahead of anything held, the host and port are taken from the
    // fields and, when forwarding is enabled, a connection is started.
    void start();
    // Save: with forwarding on, the connection starts anew on the host and
    // port as they now stand; the backlog goes on to the same host, or is
    // dropped for another one (counted); with it off the connection is
    // closed and TrapBuf keeps its text.
    Restart restart();
    // The session ends: a connected link has up to graceMs to hand on what
    // it holds, the connection is closed, and what is left goes to the
    // backlog file. The counts are reported.
    void close(int graceMs = CloseGraceMs);
    // The receive path hands over every chunk from the exchange, after the
    // remote user.
    void PbxOutput(const QByteArray &chunk);
    // Whether PbxOutput takes output now: forwarding is on (sent, or held
    // while the link is down).
    bool wantsOutput() const { return settings_.CBoxTrap(); }
    // Looks at what the host acknowledged and releases what it has proven
    // (a timer calls it once a second while connected; tests call it after
    // setting the clock).
    void prove();
    // Once a second from the start: prove, connect again while anything is
    // held, keep the backlog file current (tests call it after setting the
    // clock).
    void tick();

    bool established() const;
    // Output held back, oldest first (not counting what was sent and is not
    // proven yet).
    const QByteArray &TrapBuf() const { return trap_.bytes(); }
    // Everything not proven delivered: held, and sent but not proven.
    qint64 undelivered() const { return trap_.size() + ledger_.unprovenOutput(); }
    qint64 unproven() const { return ledger_.unprovenOutput(); }
    const DeliveryLedger &ledger() const { return ledger_; }
    // Monotonic milliseconds of the last attempt; 0 before the first.
    qint64 TrapLastTry() const { return lastTryMs_; }
    int attempts() const { return attempts_; }
    QHostAddress host() const { return host_; }
    quint16 port() const { return port_; }
    // The connection's socket descriptor, -1 without one.
    qintptr descriptor() const;
    // Lines and bytes dropped at the cap, and bytes dropped by Save.
    qint64 droppedLines() const { return trap_.droppedLines(); }
    qint64 droppedBytes() const { return trap_.droppedBytes(); }
    qint64 discardedOnSave() const { return discardedOnSave_; }
    // Bytes sent again after a connection ended that the system had already
    // taken: they may reach the host twice.
    qint64 resentBytes() const { return resentBytes_; }
    // Proven bytes the host may never have read (its window said so when
    // the connection ended).
    qint64 possiblyLost() const { return possiblyLost_; }
    // At the last close: bytes handed on, and bytes kept in the file.
    qint64 handedAtClose() const { return handedAtClose_; }
    qint64 keptAtClose() const { return keptAtClose_; }

signals:
    void attemptStarted();
    // One line for the month's log and the status bar.
    void report(const QString &text);

private:
    void configure();
    void connectNow();
    void connected(QTcpSocket *s);
    void closeConnection();
    void pump();
    void send(const QByteArray &bytes, bool control);
    void written(QTcpSocket *s, qint64 n);
    void ended(QTcpSocket *s);
    void observe();
    void hostData(QTcpSocket *s);
    void dropped(qint64 lines);
    void persist(bool force);
    void reportGiveBack(const DeliveryLedger::GiveBack &g);

    Settings settings_;
    Clock &clock_;
    Dialogs &dialogs_;

    QTcpSocket *TnCnx = nullptr;
    QHostAddress host_{QHostAddress::LocalHost};
    quint16 port_ = DefaultPort;
    bool configured_ = false;
    TelnetProtocol telnet_;
    QTimer proveTimer_;
    QTimer tickTimer_;
    qint64 lastPersistMs_ = 0;
    bool persistFailed_ = false;
    bool fileHolds_ = false; // the backlog file holds bytes not proven
    qint64 persisted_ = -1;  // undelivered() when the file was written
    qint64 appended_ = 0, persistedAppended_ = -1;

    TrapBuffer trap_;
    DeliveryLedger ledger_;
    qint64 lastProveMs_ = 0;

    qint64 lastTryMs_ = 0;
    int attempts_ = 0;
    qint64 discardedOnSave_ = 0;
    qint64 resentBytes_ = 0;
    qint64 possiblyLost_ = 0;
    qint64 handedAtClose_ = 0;
    qint64 keptAtClose_ = 0;
    bool dropReported_ = false;
};
