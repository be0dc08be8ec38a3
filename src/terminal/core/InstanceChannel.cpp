/*
 * Passes port paths from a later start of the console to the running one over a local socket, one
 * short text exchange per connection. The sender blocks in offerPorts until the reply comes or a
 * wait fails. The running side works from signals: after listen, each connection gathers bytes in
 * its own buffer, and parseOffer reads that buffer from its start after each arrival. Once the
 * message is complete, the answer is written, the connection given up, and portsOffered emitted
 * later.
 */
#include "terminal/core/InstanceChannel.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QVariant>

namespace
{

// The limit counts encoded bytes, not characters. The cast matters where char is signed: bytes
// from 0x80 up, as in UTF-8 names, would otherwise compare below 0x20 and be refused.
bool acceptablePath(const QByteArray &path)
{
    if (path.isEmpty() || path.size() > InstanceChannel::MaxPathBytes || !path.startsWith('/'))
        return false;
    for (char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    return true;
}

} // namespace

InstanceChannel::InstanceChannel(const QString &socketPath, QObject *parent)
    : QObject(parent), path_(socketPath)
{
}

InstanceChannel::~InstanceChannel()
{
    if (server_)
        server_->close();
}

QString InstanceChannel::offerQuestion(const QString &port, const QString &inUse)
{
    return QStringLiteral("The console was started with the serial port %1.\n"
                          "Open it now%2? The settings password is asked first; Save on the "
                          "settings page keeps the choice.")
        .arg(port, inUse.isEmpty() ? QString() : QStringLiteral(" in place of ") + inUse);
}

// For /dev/ttyS0 this gives a line of 15 bytes, its line end and one more line end, 17 bytes in
// all. An empty list gives a lone line end, which parseOffer refuses.
QByteArray InstanceChannel::offerMessage(const QStringList &ports)
{
    QByteArray m;
    for (const QString &p : ports)
        m += "port " + QFile::encodeName(p) + '\n';
    return m + '\n';
}

InstanceChannel::Parse InstanceChannel::parseOffer(const QByteArray &message, QStringList *ports)
{
    QStringList found;
    qsizetype at = 0;
    while (true) {
        const qsizetype end = message.indexOf('\n', at);
        if (end < 0) {
            // A line longer than any path the message may carry is refused
            // before it is all read.
            return message.size() - at > MaxPathBytes + 5 ? Parse::Refused : Parse::Incomplete;
        }
        const QByteArray line = message.mid(at, end - at);
        at = end + 1;
        if (line.isEmpty()) {
            // The empty line must follow at least one port and end the message. In the 17 bytes
            // for /dev/ttyS0 the second line end is at 16, so at becomes 17 and equals the size;
            // with one byte more the whole message is refused.
            if (found.isEmpty() || at != message.size())
                return Parse::Refused;
            if (ports)
                *ports = found;
            return Parse::Complete;
        }
        if (!line.startsWith("port ") || found.size() >= MaxPorts)
            return Parse::Refused;
        const QByteArray path = line.mid(5);
        if (!acceptablePath(path))
            return Parse::Refused;
        found << QFile::decodeName(path);
    }
}

bool InstanceChannel::listen(QString *error)
{
    server_ = new QLocalServer(this);
    // Other users may not even connect.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->setMaxPendingConnections(MaxPeers);
    // The lock is ours, so a socket file left here is a dead console's.
    QLocalServer::removeServer(path_);
    connect(server_, &QLocalServer::newConnection, this, &InstanceChannel::onNewConnection);
    if (server_->listen(path_))
        return true;
    if (error)
        *error = server_->errorString();
    return false;
}

void InstanceChannel::onNewConnection()
{
    while (QLocalSocket *peer = server_->nextPendingConnection()) {
        if (peers_ >= MaxPeers) {
            peer->abort();
            peer->deleteLater();
            continue;
        }
        ++peers_;
        auto *received = new QByteArray;
        auto *deadline = new QTimer(peer);
        deadline->setSingleShot(true);
        deadline->start(PeerMs);
        // Ends a connection once, whichever comes first: the deadline, a disconnect or an answer.
        // The property is set before disconnectFromServer because that call can emit disconnected
        // at once and run this again, which would free the buffer and lower peers_ twice.
        auto finish = [this, peer, received] {
            if (peer->property("finished").toBool())
                return;
            peer->setProperty("finished", true);
            delete received;
            --peers_;
            peer->disconnectFromServer();
            peer->deleteLater();
        };
        connect(deadline, &QTimer::timeout, peer, finish);
        connect(peer, &QLocalSocket::disconnected, peer, finish);
        connect(peer, &QLocalSocket::readyRead, peer, [this, peer, received, finish] {
            // The buffer is gone once this property is set, while the peer lives on until
            // deleteLater takes effect, so the check must come before received is used.
            if (peer->property("finished").toBool())
                return;
            *received += peer->readAll();
            QStringList ports;
            switch (parseOffer(*received, &ports)) {
            case Parse::Incomplete:
                return;
            case Parse::Refused:
                peer->write("refused\n");
                peer->flush();
                finish();
                return;
            case Parse::Complete:
                peer->write("ok\n");
                peer->flush();
                finish();
                // The offer asks a question: it runs from the event loop,
                // not inside this socket's handler.
                QMetaObject::invokeMethod(
                    this, [this, ports] { emit portsOffered(ports); }, Qt::QueuedConnection);
                return;
            }
        });
    }
}

bool InstanceChannel::offerPorts(const QString &socketPath, const QStringList &ports,
                                 QString *error, int timeoutMs)
{
    QLocalSocket s;
    s.connectToServer(socketPath);
    auto failed = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // timeoutMs applies to each wait separately, so connecting, writing and reading together can
    // take longer than one timeout.
    if (!s.waitForConnected(timeoutMs))
        return failed(s.errorString());
    s.write(offerMessage(ports));
    if (!s.waitForBytesWritten(timeoutMs))
        return failed(s.errorString());
    QByteArray reply;
    while (!reply.contains('\n') && reply.size() < 64) {
        if (!s.waitForReadyRead(timeoutMs))
            break;
        reply += s.readAll();
    }
    if (reply.startsWith("ok\n"))
        return true;
    return failed(reply.isEmpty() ? QStringLiteral("no answer") : QStringLiteral("refused"));
}
