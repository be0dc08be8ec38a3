#pragma once
// A loopback port that nobody listens on: the system hands out a free one,
// which is let go at once (a connect to it is refused; a server may take it).

#include <QHostAddress>
#include <QTcpServer>

inline quint16 FreeLoopbackPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}
