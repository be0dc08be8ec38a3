#pragma once
// Real loopback sockets for the remote-access and NMS tests: a pump that
// lets the event loop run until a condition holds, a caller that collects
// what it receives, and a port the system has just handed out.

#include "LoopbackPort.h"
#include "PumpUntil.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <functional>
#include <memory>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

// A port that was free a moment ago.
// One caller: connects, collects everything it receives, notes the close.
class Caller
{
public:
    explicit Caller(quint16 port, bool reading = true, const QHostAddress &from = {})
    {
        if (!from.isNull())
            socket.bind(from);
        if (!reading)
            socket.setReadBufferSize(1);
        QObject::connect(&socket, &QTcpSocket::readyRead, [this, reading] {
            if (reading)
                received += socket.readAll();
        });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] {
            if (socket.isOpen())
                received += socket.readAll();
            closed = true;
        });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    bool waitFor(const QByteArray &text, int ms = 5000)
    {
        return PumpUntil([&] { return received.contains(text); }, ms);
    }
    bool waitClosed(int ms = 5000)
    {
        return PumpUntil([&] { return closed; }, ms);
    }
    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }

    QTcpSocket socket;
    QByteArray received;
    bool closed = false;
};

// A local NMS host: accepts connections, collects what each one sends.
class Sink
{
public:
    explicit Sink(quint16 port = 0)
    {
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                if (!reading)
                    s->setReadBufferSize(1);
                const int index = int(streams.size());
                streams.push_back(QByteArray());
                sockets.push_back(s);
                QObject::connect(s, &QTcpSocket::readyRead, [this, s, index] {
                    if (reading || s->readBufferSize() == 0)
                        streams[index] += s->readAll();
                });
            }
        });
        listening = server.listen(QHostAddress::LocalHost, port);
    }
    quint16 port() const { return server.serverPort(); }
    QByteArray all() const
    {
        QByteArray a;
        for (const QByteArray &s : streams)
            a += s;
        return a;
    }

    QTcpServer server;
    bool listening = false;
    bool reading = true;
    std::vector<QByteArray> streams;
    std::vector<QTcpSocket *> sockets;
};

// TCP keep-alive is on, with a minute's idle time and three probes ten
// seconds apart, and the user time-out set, as the system reports it for
// this socket.
inline void ExpectKeepAlive(qintptr descriptor)
{
    ASSERT_GE(descriptor, 0);
    const struct {
        int level, name, expected;
        const char *what;
    } options[] = {{SOL_SOCKET, SO_KEEPALIVE, 1, "SO_KEEPALIVE"},
                   {IPPROTO_TCP, TCP_KEEPIDLE, 60, "TCP_KEEPIDLE"},
                   {IPPROTO_TCP, TCP_KEEPINTVL, 10, "TCP_KEEPINTVL"},
                   {IPPROTO_TCP, TCP_KEEPCNT, 3, "TCP_KEEPCNT"},
                   // A peer that leaves data unacknowledged is given up
                   // after 75 s, not after a quarter of an hour.
                   {IPPROTO_TCP, TCP_USER_TIMEOUT, 75000, "TCP_USER_TIMEOUT"}};
    for (const auto &o : options) {
        int value = -1;
        socklen_t size = sizeof value;
        ASSERT_EQ(::getsockopt(int(descriptor), o.level, o.name, &value, &size), 0) << o.what;
        EXPECT_EQ(value, o.expected) << o.what;
    }
}
