#include "telnet/core/TelnetSession.h"

#include "common/core/TextUtils.h"
#include "telnet/core/SocketErrors.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpSocket>

#include <sys/socket.h>

TelnetSession::TelnetSession(QObject *parent) : QObject(parent), socket_(new QTcpSocket(this))
{
    // Connects directly even when the application has a default proxy.
    socket_->setProxy(QNetworkProxy::NoProxy);
    socket_->setReadBufferSize(ReadBufferBytes);
    connectTimer_.setSingleShot(true);
    connectTimer_.setInterval(ConnectTimeoutMs);
    connect(&connectTimer_, &QTimer::timeout, this, &TelnetSession::onTimeout);
    connect(socket_, &QTcpSocket::connected, this, &TelnetSession::onConnected);
    connect(socket_, &QTcpSocket::errorOccurred, this, &TelnetSession::onError);
    connect(socket_, &QTcpSocket::disconnected, this, &TelnetSession::onDisconnected);
    connect(socket_, &QTcpSocket::readyRead, this, [this] { received(socket_->readAll()); });
}

TelnetSession::~TelnetSession()
{
    // abort() can emit disconnected, which would run onDisconnected on an object being destroyed.
    disconnect(socket_, nullptr, this, nullptr);
    socket_->abort();
}

QString TelnetSession::setAddr(const QByteArray &host)
{
    // Setting the value already held passes even while open, so repeating a connect is refused by
    // connectToHost() instead.
    if (state_ != Closed && host != addr_)
        return QStringLiteral("Cannot change Addr if not closed");
    addr_ = host;
    return {};
}

QString TelnetSession::setPort(const QByteArray &port)
{
    if (state_ != Closed && port != port_)
        return QStringLiteral("Cannot change Port if not closed");
    port_ = port;
    return {};
}

QString TelnetSession::connectToHost()
{
    if (state_ != Closed)
        return QStringLiteral("Connect: Socket already in use");
    // A port that is not decimal 1..65535 is no port.
    const std::optional<quint32> address = DecimalIPv4(addr_);
    const quint16 port = DecimalPort(port_).value_or(0);
    state_ = Connecting;
    closeError_ = 0;
    telnet_.reset();
    if (!address || port == 0) {
        // Reported like any failed attempt, after the caller has returned.
        QTimer::singleShot(0, this, [this] {
            // A close() made before this runs has already ended the attempt.
            if (state_ == Connecting)
                fail(SocketErrors::HostNotFound);
        });
        return {};
    }
    connectTimer_.start();
    socket_->connectToHost(QHostAddress(*address), port);
    return {};
}

void TelnetSession::onConnected()
{
    connectTimer_.stop();
    if (state_ != Connecting)
        return;
    // Closing drops the connection at once, with nothing left to linger.
    const struct linger lg {
        1, 0
    };
    ::setsockopt(int(socket_->socketDescriptor()), SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    state_ = Connected;
    emit sessionConnected(0);
}

// state_ is Closed before the emit, so a slot may start a new attempt, and a close() made there
// returns without a sessionClosed.
void TelnetSession::fail(int error)
{
    connectTimer_.stop();
    state_ = Closed;
    socket_->abort();
    emit sessionConnected(error);
}

void TelnetSession::onError()
{
    const int e = SocketErrors::FromQt(socket_->error(), socket_->errorString());
    if (state_ == Connecting)
        fail(e ? e : SocketErrors::ConnectionAborted);
    else if (state_ == Connected)
        closeError_ = e; // the disconnected signal follows
}

void TelnetSession::onTimeout()
{
    if (state_ == Connecting)
        fail(SocketErrors::TimedOut);
}

void TelnetSession::onDisconnected()
{
    if (state_ != Connected)
        return;
    // Bytes that came just before the close are delivered while still Connected, ahead of
    // sessionClosed.
    received(socket_->readAll());
    state_ = Closed;
    const int e = closeError_;
    closeError_ = 0;
    emit sessionClosed(e);
}

void TelnetSession::close()
{
    if (state_ == Closed)
        return;
    connectTimer_.stop();
    state_ = Closed; // the socket's own disconnected signal is not reported again
    closeError_ = 0;
    socket_->abort();
    emit sessionClosed(0);
}

void TelnetSession::received(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    QByteArray data, answer;
    telnet_.receive(bytes, data, answer);
    // Answers go out only while the host can still read them.
    if (!answer.isEmpty() && socket_->state() == QAbstractSocket::ConnectedState)
        socket_->write(answer);
    if (!data.isEmpty())
        emit dataAvailable(data);
}

bool TelnetSession::send(const QByteArray &bytes)
{
    if (state_ != Connected)
        return false;
    if (bytes.isEmpty())
        return true;
    // Escaping can lengthen the data: 65, 255 becomes 65, 255, 255, so the count is compared with
    // 3, not 2. True means the socket took the bytes, not that the host has them.
    const QByteArray wire = TelnetProtocol::escape(bytes);
    return socket_->write(wire) == wire.size();
}

void TelnetSession::setHostEcho(bool on)
{
    telnet_.acceptWill(TelnetProtocol::Echo, on);
    telnet_.acceptWill(TelnetProtocol::SuppressGoAhead, on);
}
