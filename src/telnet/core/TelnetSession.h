#pragma once
// One telnet client session: a raw TCP stream to a host given by a dotted
// IPv4 address and a port. No telnet options are negotiated or answered.
//
// It reports as the telnet window expects: sessionConnected(e) when an
// attempt ends (0 on success, else the socket error number of
// SocketErrors), sessionClosed(e) when a session ends (0 for an orderly
// close, by either side), dataAvailable(bytes) for everything received.
//
// Like the socket layer the window was built for, an address or port cannot
// change while the session is not closed, and a second connect is refused:
// the setters and connectToHost() return the socket layer's error text
// ("Cannot change Addr if not closed", "Connect: Socket already in use").
//
// A connect that gets no answer fails after ConnectTimeoutMs with the
// time-out number, as the system's own connect would after its retries.
// Closing drops the connection at once (linger on, time-out 0).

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
    // False when there is no session to send on.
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

    QTcpSocket *socket_;
    QTimer connectTimer_;
    State state_ = Closed;
    QByteArray addr_, port_;
    int closeError_ = 0;
};
