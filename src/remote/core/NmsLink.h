#pragma once
// NMS forwarding: everything the exchange prints is passed on, unchanged, to
// an NMS host over an outgoing telnet connection (TnCnx). While the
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
// Nothing is lost quietly:
//  - bytes count as delivered only once the socket has handed them to the
//    system; what it still held when the connection dropped goes back to
//    the front of TrapBuf and is sent again after the next connect;
//  - at most SendWindow bytes wait inside the socket; a slow host leaves the
//    rest in TrapBuf, which drains as the host reads;
//  - TrapBuf holds at most TrapBufCap bytes (over two hours at the line's
//    full rate); past it the oldest whole lines are dropped, counted, and
//    the operator is told once;
//  - Save with forwarding on drops the backlog, as the operator expects of a
//    fresh start; what was dropped is counted.
// Settings are read live: the enable switch at every chunk, host and port
// when a connection is configured (start-up and Save).

#include "common/core/Clock.h"
#include "common/core/Dialogs.h"
#include "telnet/core/TelnetProtocol.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <deque>
#include <functional>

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

    NmsLink(Settings settings, Clock &clock, Dialogs &dialogs, QObject *parent = nullptr);
    ~NmsLink() override;

    // Start-up: TrapBuf is emptied; when forwarding is enabled the host and
    // port are taken and a connection is started.
    void start();
    // Save: with forwarding on, the connection starts anew on the host and
    // port as they now stand and the backlog is dropped (the number of bytes
    // dropped is returned); with it off the connection is closed and TrapBuf
    // keeps its text.
    qint64 restart();
    // The receive path hands over every chunk from the exchange, after the
    // remote user.
    void PbxOutput(const QByteArray &chunk);
    // Whether PbxOutput takes output now: forwarding is on (sent, or held
    // while the link is down).
    bool wantsOutput() const { return settings_.CBoxTrap(); }

    bool established() const;
    // Output held back, oldest first (not counting what waits in the socket).
    const QByteArray &TrapBuf() const { return trapBuf_; }
    // Held output plus what waits inside the socket.
    qint64 undelivered() const { return trapBuf_.size() + inFlightData_; }
    // Milliseconds since the epoch of the last attempt; 0 before the first.
    qint64 TrapLastTry() const { return lastTryMs_; }
    int attempts() const { return attempts_; }
    QHostAddress host() const { return host_; }
    quint16 port() const { return port_; }
    // Lines and bytes dropped at the cap, and bytes dropped by Save.
    qint64 droppedLines() const { return droppedLines_; }
    qint64 droppedBytes() const { return droppedBytes_; }
    qint64 discardedOnSave() const { return discardedOnSave_; }

signals:
    void attemptStarted();

private:
    struct Segment {
        QByteArray bytes;     // as on the wire: output with each 255 doubled
        bool control = false; // our own telnet answer: never sent again
    };

    void configure();
    void connectNow();
    void closeConnection();
    void pump();
    void write(const QByteArray &bytes, bool control);
    void written(QTcpSocket *s, qint64 n);
    void dropped(QTcpSocket *s);
    void hostData(QTcpSocket *s);
    void enforceCap();

    Settings settings_;
    Clock &clock_;
    Dialogs &dialogs_;

    QTcpSocket *TnCnx = nullptr;
    QHostAddress host_{QHostAddress::LocalHost};
    quint16 port_ = DefaultPort;
    TelnetProtocol telnet_;

    QByteArray trapBuf_;
    std::deque<Segment> inFlight_; // handed to the socket, not yet written
    qint64 inFlightFront_ = 0;     // wire bytes of the first segment already written
    qint64 inFlightData_ = 0;      // PBX bytes among them, each 255 once
    qint64 inFlightTotal_ = 0;     // wire bytes

    qint64 lastTryMs_ = 0;
    int attempts_ = 0;
    qint64 droppedLines_ = 0;
    qint64 droppedBytes_ = 0;
    qint64 discardedOnSave_ = 0;
    bool dropReported_ = false;
};
