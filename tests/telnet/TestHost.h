#pragma once
// A host for the telnet tests: a real TCP listener on 127.0.0.1 at a port
// the system picks, which records what it receives and sends, closes or
// resets the connection on request.

#include "PumpUntil.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

#include <sys/socket.h>

class TestHost : public QObject
{
public:
    TestHost()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                peer = s;
                QObject::connect(s, &QTcpSocket::readyRead, this,
                                 [this, s] { received += s->readAll(); });
            }
        });
    }

    quint16 port() const { return server.serverPort(); }
    QByteArray portText() const { return QByteArray::number(port()); }
    bool waitForPeer()
    {
        return PumpUntil([this] { return !peer.isNull(); });
    }
    bool waitForReceived(const QByteArray &what)
    {
        return PumpUntil([this, what] { return received == what; });
    }

    void send(const QByteArray &bytes)
    {
        peer->write(bytes);
        peer->flush();
    }
    // An orderly close (FIN).
    void closePeer() { peer->disconnectFromHost(); }
    // A reset (RST): linger on with time-out 0, then close.
    void resetPeer()
    {
        const struct linger lg {
            1, 0
        };
        ::setsockopt(int(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
        peer->abort();
    }

    QTcpServer server;
    QPointer<QTcpSocket> peer;
    QByteArray received;
};
