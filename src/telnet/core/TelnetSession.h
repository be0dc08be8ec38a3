#pragma once
// One telnet client session: a TCP connection to a host given by a dotted
// IPv4 address and a port, spoken through TelnetProtocol both ways. The
// host's commands are taken out of what it sends and its option requests
// are refused (a server that opens with requests waits for the answers
// before it gives a prompt); a 255 sent to the host is doubled. A host that
// speaks no telnet sees the bytes it is sent, but for that doubling.
//
// It reports as the telnet window expects: sessionConnected(e) when an
// attempt ends (0 on success, else the socket error number of
// SocketErrors), sessionClosed(e) when a session ends (0 for an orderly
// close, by either side), dataAvailable(bytes) for the host's data.
//
// Like the socket layer the window was built for, an address or port cannot
// change while the session is not closed, and a second connect is refused:
// the setters and connectToHost() return the socket layer's error text
// ("Cannot change Addr if not closed", "Connect: Socket already in use").
//
// A connect that gets no answer fails after ConnectTimeoutMs with the
// time-out number, as the system's own connect would after its retries.
// Closing drops the connection at once (linger on, time-out 0).

#include "telnet/core/TelnetProtocol.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

class QTcpSocket;

class TelnetSession : public QObject
{
    Q_OBJECT
public:
    enum State { Closed, Connecting, Connected };
    static constexpr int ConnectTimeoutMs = 21000;
    // At most this much is read from the system per turn of the event loop:
    // a host that floods is slowed by TCP's own flow control instead of
    // piling up in memory, and the window keeps answering the operator.
    static constexpr qint64 ReadBufferBytes = 64 * 1024;

    explicit TelnetSession(QObject *parent = nullptr);
    ~TelnetSession() override;

    State state() const { return state_; }
    bool connected() const { return state_ == Connected; }
    QByteArray addr() const { return addr_; }
    QByteArray port() const { return port_; }
    void setConnectTimeout(int ms) { connectTimer_.setInterval(ms); }

    // Empty on success, else the refusal's text.
    QString setAddr(const QByteArray &host);
    QString setPort(const QByteArray &port);
    // Starts the attempt; its end comes as sessionConnected. A text that is
    // no address or no port fails at once through sessionConnected.
    QString connectToHost();
    // Ends the attempt or the session; a session that was up (or an attempt
    // under way) reports sessionClosed(0).
    void close();
    // Whether the host may echo what is typed: its offers to echo and to
    // suppress go-ahead are then accepted, as a telnet client does when it
    // shows nothing typed itself; otherwise they are refused like any other.
    void setHostEcho(bool on);
    bool hostEchoes() const { return telnet_.willOn(TelnetProtocol::Echo); }
    // Data for the host (a 255 goes out doubled). False when there is no
    // session to send on.
    bool send(const QByteArray &bytes);

signals:
    void sessionConnected(int error);
    void sessionClosed(int error);
    void dataAvailable(const QByteArray &bytes);

private:
    void onConnected();
    void onError();
    void onDisconnected();
    void onTimeout();
    void fail(int error);
    void received(const QByteArray &bytes);

    QTcpSocket *socket_;
    QTimer connectTimer_;
    TelnetProtocol telnet_;
    State state_ = Closed;
    QByteArray addr_, port_;
    int closeError_ = 0;
};
