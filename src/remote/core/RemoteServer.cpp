#include "remote/core/RemoteServer.h"

#include "remote/core/KeepAlive.h"
#include "remote/core/RemoteAddress.h"
#include "remote/core/RemoteTexts.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <sys/socket.h>

namespace
{
// Input that nobody will use: taken off the socket so it cannot fill up.
void drain(QTcpSocket *s)
{
    if (s->isOpen())
        s->skip(s->bytesAvailable());
}

// Everything the caller has sent so far, also what the system still holds
// beyond the socket's small read buffer, is thrown away once `seen` has had
// it.
void discardReceived(QTcpSocket *s, const std::function<void(const QByteArray &)> &seen)
{
    if (s->isOpen())
        seen(s->readAll());
    const qintptr fd = s->socketDescriptor();
    if (fd < 0)
        return;
    char sink[16384];
    ssize_t n;
    while ((n = ::recv(int(fd), sink, sizeof sink, MSG_DONTWAIT)) > 0)
        seen(QByteArray(sink, qsizetype(n)));
}
// The peer has ended its side and sent nothing that is still unread.
bool PeerHasClosed(QTcpSocket *s)
{
    const qintptr fd = s->socketDescriptor();
    if (fd < 0)
        return s->state() == QAbstractSocket::UnconnectedState;
    if (s->bytesAvailable() > 0)
        return false;
    char c;
    return ::recv(int(fd), &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}
} // namespace

RemoteServer::RemoteServer(Settings settings, Hooks hooks, Clock &clock, Dialogs &dialogs,
                           QObject *parent)
    : QObject(parent), settings_(std::move(settings)), hooks_(std::move(hooks)), clock_(clock),
      dialogs_(dialogs), panel8_(RemoteTexts::Disconnected)
{
    WSvr = new QTcpServer(this);
    // Many callers at once must each get an answer, not a refused connect.
    WSvr->setListenBacklogSize(128);
    connect(WSvr, &QTcpServer::newConnection, this, &RemoteServer::WSvrSessionAvailable);
    tickTimer_.setInterval(TickMs);
    connect(&tickTimer_, &QTimer::timeout, this, &RemoteServer::tick);
    resumeTimer_.setSingleShot(true);
    connect(&resumeTimer_, &QTimer::timeout, this, &RemoteServer::WCliDataAvailable);
}

RemoteServer::~RemoteServer()
{
    // Sockets still open are cut off without telling this half-destroyed
    // server (or the window showing panel 8) about it.
    WSvr->close();
    for (QTcpSocket *s : WSvr->findChildren<QTcpSocket *>()) {
        s->disconnect(this);
        s->abort();
    }
}

bool RemoteServer::userConnected() const
{
    return WCli && WCli->state() == QAbstractSocket::ConnectedState;
}

qintptr RemoteServer::userDescriptor() const
{
    return WCli ? WCli->socketDescriptor() : -1;
}

bool RemoteServer::listening() const
{
    return WSvr->isListening();
}

QHostAddress RemoteServer::listenAddress() const
{
    return WSvr->serverAddress();
}

quint16 RemoteServer::listenPort() const
{
    return WSvr->serverPort();
}

qint64 RemoteServer::lockoutRemainingMs() const
{
    qint64 most = 0;
    for (const auto &[address, f] : failures_)
        most = qMax(most, f.lockoutUntilMs - nowMs());
    return most;
}

qint64 RemoteServer::lockoutRemainingMs(const QHostAddress &address) const
{
    const auto it = failures_.find(address.toString());
    return it == failures_.end() ? 0 : qMax<qint64>(0, it->second.lockoutUntilMs - nowMs());
}

void RemoteServer::setPanel8(const QString &text)
{
    if (text == panel8_)
        return;
    panel8_ = text;
    emit panel8Changed(text);
}

void RemoteServer::start()
{
    RAlogged_ = false;
    RAfull_ = false;
    RApassBuf.clear();
    if (settings_.CBoxEnDi())
        listen();
}

void RemoteServer::restart()
{
    if (settings_.CBoxEnDi()) {
        WSvr->close();
        listen();
        return;
    }
    closeAll();
}

void RemoteServer::closeAll()
{
    WSvr->close();
    if (WCli) {
        QTcpSocket *s = WCli;
        detach();
        closeGracefully(s);
    }
}

void RemoteServer::listen()
{
    const QByteArray addrText = settings_.EipAddRA();
    const QByteArray portText = settings_.EportRA();
    const QHostAddress address = ResolveListenAddress(addrText);
    const quint16 port = ResolveListenPort(portText);
    if (!WSvr->listen(address, port)) {
        dialogs_.error(QStringLiteral("Remote access cannot listen on address %1, port %2: %3")
                           .arg(address.toString())
                           .arg(port)
                           .arg(WSvr->errorString()));
        return;
    }
    if (!noPasswordSaid_ && settings_.EpassRA().isEmpty() && settings_.EpassRAviewer().isEmpty()) {
        noPasswordSaid_ = true;
        dialogs_.warning(QStringLiteral(
            "Remote access is enabled but neither a full-access nor a viewer password is set: "
            "every caller will be refused."));
    }
}

void RemoteServer::WSvrSessionAvailable()
{
    while (QTcpSocket *s = WSvr->nextPendingConnection()) {
        // A user who has just hung up frees the slot now, not when its
        // socket's close is read after this caller's arrival.
        if (WCli && refuseAtMs_ == 0 && PeerHasClosed(WCli))
            WCliSessionClosed(WCli);
        // The one slot is taken while a user is connected, logging in or
        // being refused; during a lockout nobody is let in.
        if (WCli || lockoutRemainingMs(s->peerAddress()) > 0 || nowMs() < slotFreeAtMs_)
            turnAway(s);
        else
            accept(s);
    }
}

void RemoteServer::turnAway(QTcpSocket *s)
{
    connect(s, &QTcpSocket::readyRead, s, [s] { drain(s); });
    connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    toUser(s, RemoteTexts::Busy);
    closeGracefully(s);
}

void RemoteServer::accept(QTcpSocket *s)
{
    WCli = s;
    // A user whose machine vanished without a word frees the slot.
    SetKeepAlive(s->socketDescriptor());
    // Input is taken from the socket in small steps, so a user who types
    // faster than the serial line sends is held back by TCP.
    s->setReadBufferSize(SocketReadBuffer);
    connect(s, &QTcpSocket::readyRead, this, [this, s] {
        if (s == WCli)
            WCliDataAvailable();
        else
            drain(s);
    });
    connect(s, &QTcpSocket::bytesWritten, this, [this, s] {
        if (s == WCli)
            lastTakenMs_ = nowMs();
    });
    connect(s, &QTcpSocket::disconnected, this, [this, s] { WCliSessionClosed(s); });
    connect(s, &QTcpSocket::errorOccurred, this, [this, s] {
        if (s->state() == QAbstractSocket::UnconnectedState)
            WCliSessionClosed(s);
    });
    telnet_.reset();
    telnet_.setRawUntilNegotiated(true);
    toUser(s, RemoteTexts::Welcome);
    toUser(s, RemoteTexts::EnterPassword);
    RAlogged_ = false;
    RAfull_ = false;
    RApassBuf.clear();
    connectedAtMs_ = nowMs();
    heardFromCaller_ = false;
    refuseAtMs_ = 0;
    tickTimer_.start();
    callerAddress_ = s->peerAddress().toString();
    setPanel8(callerAddress_);
}

void RemoteServer::WCliDataAvailable()
{
    QTcpSocket *s = WCli;
    if (!s)
        return;
    if (refuseAtMs_ != 0) {
        // Refused: nothing more from this caller counts.
        drain(s);
        return;
    }
    if (!RAlogged_) {
        if (s->bytesAvailable() > 0)
            heardFromCaller_ = true;
        const QByteArray text = fromUser(s, SocketReadBuffer);
        if (text.isEmpty())
            return;
        switch (RApassBuf.feed(text, settings_.EpassRA(), settings_.EpassRAviewer())) {
        case PasswordInput::Outcome::Waiting:
            return;
        case PasswordInput::Outcome::Full:
        case PasswordInput::Outcome::Viewer:
            RAlogged_ = true;
            RAfull_ = RApassBuf.outcome() == PasswordInput::Outcome::Full;
            lastTakenMs_ = nowMs();
            RApassBuf.clear();
            failures_.erase(callerAddress_);
            // Whatever was sent before the answer could be seen is dropped,
            // however much it is and however late a slow link brings it:
            // only what follows a quiet gap after a line end counts. Its
            // telnet commands are still answered.
            typeAhead_ = true;
            typedAheadLineEnded_ = true; // the password's line
            typedAheadDropped_ = 0;
            {
                // What came after the password's line end in the same read.
                qsizetype end = 0;
                while (end < text.size() && text[end] != '\r' && text[end] != '\n')
                    ++end;
                dropTypedAhead(text.sliced(qMin(end + 1, text.size())));
            }
            discardReceived(
                s, [this, s](const QByteArray &bytes) { dropTypedAhead(userData(s, bytes)); });
            resumeTimer_.stop();
            toUser(s, RAfull_ ? RemoteTexts::FullAccess : RemoteTexts::ViewerAccess);
            lastInputMs_ = nowMs();
            return;
        case PasswordInput::Outcome::Wrong:
            RApassBuf.clear();
            refuse(true);
            return;
        }
    }
    if (typeAhead_) {
        if (!typeAheadOver()) {
            bool any = false;
            discardReceived(s, [this, s, &any](const QByteArray &bytes) {
                dropTypedAhead(userData(s, bytes));
                any = any || !bytes.isEmpty();
            });
            if (any)
                lastInputMs_ = nowMs();
            return;
        }
        typeAhead_ = false;
    }
    if (!RAfull_ || !settings_.CBoxEnDi()) {
        // A viewer's typing, or anybody's while remote access is switched
        // off: left in the socket's small buffer, which tick() empties now
        // and then, so TCP holds a fast sender back at no cost to us.
        return;
    }
    // The serial line takes its time; what it cannot take yet stays in the
    // socket, and TCP slows the user down.
    while (s->bytesAvailable() > 0) {
        const qint64 pending = hooks_.serialPending ? hooks_.serialPending() : 0;
        if (pending >= SerialHighWater) {
            // Looked at again shortly; the serial line writes meanwhile.
            resumeTimer_.start(10);
            return;
        }
        const QByteArray text = fromUser(s, SerialHighWater - pending);
        if (!text.isEmpty())
            hooks_.sendToPort(text);
    }
}

void RemoteServer::refuse(bool guess)
{
    const qint64 now = nowMs();
    refuseAtMs_ = now + WrongPasswordDelayMs;
    if (guess) {
        if (failures_.size() >= MaxAddresses && !failures_.count(callerAddress_)) {
            // Forget the records that no longer say anything.
            for (auto it = failures_.begin(); it != failures_.end();) {
                const Failures &f = it->second;
                const bool stale = f.lockoutUntilMs <= now &&
                                   (f.times.empty() || now - f.times.back() > FailureWindowMs);
                it = stale ? failures_.erase(it) : std::next(it);
            }
        }
        if (failures_.size() < MaxAddresses || failures_.count(callerAddress_)) {
            Failures &f = failures_[callerAddress_];
            f.times.push_back(now);
            while (!f.times.empty() && now - f.times.front() > FailureWindowMs)
                f.times.pop_front();
            if (int(f.times.size()) >= LockoutFailures) {
                f.lockoutUntilMs = now + f.nextLockoutMs;
                emit report(QStringLiteral("Remote access: %1 wrong passwords from %2; callers "
                                           "from it are turned away for %3 %4")
                                .arg(f.times.size())
                                .arg(callerAddress_)
                                .arg(f.nextLockoutMs / 60000)
                                .arg(f.nextLockoutMs / 60000 == 1 ? QStringLiteral("minute")
                                                                  : QStringLiteral("minutes")));
                f.nextLockoutMs = qMin(f.nextLockoutMs * 2, MaxLockoutMs);
                f.times.clear();
            }
        }
    }
    if (WCli)
        drain(WCli);
}

void RemoteServer::tick()
{
    if (!WCli) {
        tickTimer_.stop();
        return;
    }
    if (RAlogged_) {
        if (typeAhead_ && typeAheadOver())
            typeAhead_ = false; // quiet long enough after a line end: the next input counts
        if (!RAfull_ || !settings_.CBoxEnDi())
            fromUser(WCli, SocketReadBuffer); // dropped; at most the read buffer per tick
        else if (WCli->bytesAvailable() > 0 && !resumeTimer_.isActive())
            WCliDataAvailable(); // switched on again: what waits is sent
        return;
    }
    const qint64 now = nowMs();
    // A caller who has sent nothing at all holds the only slot: it gets
    // less time than one who is typing.
    const qint64 limit = heardFromCaller_ ? PasswordTimeoutMs : FirstByteTimeoutMs;
    if (refuseAtMs_ == 0 && now - connectedAtMs_ >= limit) {
        // No password within the time: the slot must not be held for ever.
        RApassBuf.clear();
        refuse(false);
    }
    if (refuseAtMs_ != 0 && now >= refuseAtMs_) {
        QTcpSocket *s = WCli;
        toUser(s, RemoteTexts::WrongPassword);
        detach();
        closeGracefully(s);
    }
}

bool RemoteServer::wantsOutput() const
{
    return RAlogged_ && WCli && settings_.CBoxEnDi();
}

void RemoteServer::PbxOutput(const QByteArray &chunk)
{
    if (!wantsOutput())
        return;
    if (WCli->state() != QAbstractSocket::ConnectedState)
        return;
    const qint64 unsent = WCli->bytesToWrite() + chunk.size();
    if (unsent > OutputHardCap || (unsent > OutputCap && nowMs() - lastTakenMs_ >= OutputStallMs)) {
        // The user stopped reading: better no stream than one with a gap.
        QTcpSocket *s = WCli;
        detach();
        s->abort();
        s->deleteLater();
        return;
    }
    toUser(WCli, chunk);
}

void RemoteServer::DisconnRAuserClick()
{
    if (!userConnected())
        return;
    QTcpSocket *s = WCli;
    toUser(s, RemoteTexts::OperatorDisconnect);
    detach();
    closeGracefully(s);
}

void RemoteServer::WCliSessionClosed(QTcpSocket *s)
{
    if (s == WCli) {
        // A caller who hangs up on a wrong password does not save the wait:
        // the slot stays taken until the answer would have gone.
        if (refuseAtMs_ != 0)
            slotFreeAtMs_ = refuseAtMs_;
        detach();
    }
    s->deleteLater();
}

void RemoteServer::toUser(QTcpSocket *s, const QByteArray &bytes)
{
    s->write(s == WCli && telnet_.peerSpeaksTelnet() ? TelnetProtocol::escape(bytes) : bytes);
}

QByteArray RemoteServer::fromUser(QTcpSocket *s, qint64 maxBytes)
{
    return userData(s, s->read(maxBytes));
}

bool RemoteServer::typeAheadOver() const
{
    // A pause alone proves nothing: a lossy or slow link makes pauses in
    // what was sent at once. The line must also have ended, so the rest of
    // a line typed ahead never reaches the exchange as a line of its own.
    return typedAheadLineEnded_ && nowMs() - lastInputMs_ >= TypeAheadQuietMs;
}

void RemoteServer::dropTypedAhead(const QByteArray &data)
{
    typedAheadDropped_ += data.size();
    // A telnet client's Enter may be CR NUL: the NUL says nothing.
    for (qsizetype i = data.size() - 1; i >= 0; --i) {
        if (data[i] == '\0')
            continue;
        typedAheadLineEnded_ = data[i] == '\r' || data[i] == '\n';
        break;
    }
}

QByteArray RemoteServer::userData(QTcpSocket *s, const QByteArray &bytes)
{
    // The user's data; its commands are answered here and go no further.
    QByteArray data, answer;
    telnet_.receive(bytes, data, answer);
    if (!answer.isEmpty())
        s->write(answer);
    return data;
}

void RemoteServer::detach()
{
    // The session ends here; the socket, if still closing, lives on without
    // any say over the next one.
    WCli = nullptr;
    RAlogged_ = false;
    RAfull_ = false;
    RApassBuf.clear();
    refuseAtMs_ = 0;
    typeAhead_ = false;
    tickTimer_.stop();
    resumeTimer_.stop();
    setPanel8(RemoteTexts::Disconnected);
}

void RemoteServer::closeGracefully(QTcpSocket *s)
{
    // What was written goes out first; a peer that does not take it within
    // the grace time is cut off, so no socket lingers.
    disconnect(s, &QTcpSocket::readyRead, this, nullptr);
    connect(s, &QTcpSocket::readyRead, s, [s] { drain(s); });
    connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater, Qt::UniqueConnection);
    if (s->state() == QAbstractSocket::UnconnectedState) {
        s->deleteLater();
        return;
    }
    QTimer::singleShot(CloseGraceMs, s, [s] {
        s->abort();
        s->deleteLater();
    });
    s->disconnectFromHost();
}
