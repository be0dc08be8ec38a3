#include "remote/core/NmsLink.h"

#include "remote/core/KeepAlive.h"
#include "remote/core/RemoteAddress.h"

#include "remote/core/TcpProbe.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QThread>

NmsLink::NmsLink(Settings settings, Clock &clock, Dialogs &dialogs, QObject *parent)
    : QObject(parent), settings_(std::move(settings)), clock_(clock), dialogs_(dialogs)
{
    proveTimer_.setInterval(ProveCheckMs);
    connect(&proveTimer_, &QTimer::timeout, this, &NmsLink::prove);
    tickTimer_.setInterval(ProveCheckMs);
    connect(&tickTimer_, &QTimer::timeout, this, &NmsLink::tick);
}

NmsLink::~NmsLink()
{
    if (TnCnx) {
        TnCnx->disconnect(this);
        TnCnx->abort();
    }
}

bool NmsLink::established() const
{
    return TnCnx && TnCnx->state() == QAbstractSocket::ConnectedState;
}

qintptr NmsLink::descriptor() const
{
    return TnCnx ? TnCnx->socketDescriptor() : -1;
}

void NmsLink::start()
{
    // The fields are the operator's choice whether forwarding is on or not:
    // switched on later without a Save, the link goes where they say, never
    // to a default nobody chose.
    if (!settings_.backlogFile.isEmpty()) {
        QString error;
        qint64 twice = 0;
        const qint64 n = trap_.load(settings_.backlogFile, &error, &twice);
        // The file stays until its bytes are proven: killed before that, the
        // next start sends them again.
        fileHolds_ = n > 0;
        if (n > 0)
            emit report(QStringLiteral("NMS link: %1 bytes kept at the end of the last session "
                                       "go out first%2")
                            .arg(n)
                            .arg(twice > 0 ? QStringLiteral("; up to %1 of them the host may "
                                                            "have had already: they may "
                                                            "arrive twice")
                                                 .arg(twice)
                                           : QString()));
        if (!error.isEmpty())
            emit report(QStringLiteral("NMS link: %1").arg(error));
    }
    configure();
    tickTimer_.start();
    if (settings_.CBoxTrap())
        connectNow();
}

NmsLink::Restart NmsLink::restart()
{
    Restart r;
    if (!settings_.CBoxTrap()) {
        closeConnection();
        return r;
    }
    const QHostAddress oldHost = host_;
    const quint16 oldPort = port_;
    const bool wasConfigured = configured_;
    configure();
    if (wasConfigured && host_ == oldHost && port_ == oldPort) {
        // The same host: what it has not proven goes out again on the new
        // connection, counted as usual; nothing is dropped.
        closeConnection();
        connectNow();
        return r;
    }
    // Another host: the old one's backlog is not sent on to it.
    if (QTcpSocket *s = TnCnx) {
        TnCnx = nullptr;
        proveTimer_.stop();
        s->disconnect(this);
        s->abort();
        delete s;
        const DeliveryLedger::GiveBack g = ledger_.giveBack();
        r.dropped += g.output.size();
        r.sent = g.twice;
    }
    r.dropped += trap_.clear();
    discardedOnSave_ += r.dropped;
    dropReported_ = false;
    persist(true);
    connectNow();
    return r;
}

void NmsLink::close(int graceMs)
{
    QTcpSocket *s = TnCnx;
    handedAtClose_ = 0;
    qint64 twiceKept = 0;
    if (s && established()) {
        // What is held goes out for as long as the host takes it within the
        // grace time; what it acknowledged while reading is handed on.
        QDeadlineTimer deadline(graceMs);
        pump();
        while (!deadline.hasExpired() && established()) {
            observe();
            if (trap_.isEmpty() && ledger_.settled())
                break;
            // What Qt holds goes to the system now; then the host has a
            // moment to read and acknowledge.
            s->flush();
            if (!s->waitForBytesWritten(10))
                QThread::msleep(5);
            pump();
        }
        s->flush();
        if (established()) {
            observe();
            const qint64 before = ledger_.unprovenOutput();
            const DeliveryLedger::GiveBack g = ledger_.handOver();
            handedAtClose_ = before - (g.output.size() - g.lineStart);
            twiceKept = g.twice;
            dropped(trap_.giveBack(g.output, g.beforeHead));
        }
    }
    tickTimer_.stop();
    if (s) {
        ended(s); // a connection that failed meanwhile gives back its part
        TnCnx = nullptr;
        proveTimer_.stop();
        s->disconnect(this);
        if (s->state() == QAbstractSocket::ConnectedState) {
            // The host's unread bytes are taken first, or the close would be
            // a reset.
            s->readAll();
            s->disconnectFromHost();
        }
        s->abort();
        delete s;
    }
    keptAtClose_ = trap_.size();
    twiceKept = qMin(twiceKept, keptAtClose_);
    QString where;
    if (!settings_.backlogFile.isEmpty()) {
        const QString error = TrapBuffer::save(settings_.backlogFile, trap_.bytes(), twiceKept);
        fileHolds_ = error.isEmpty() && keptAtClose_ > 0;
        where = error.isEmpty()
                    ? QStringLiteral("kept in %1 for the next start").arg(settings_.backlogFile)
                    : QStringLiteral("lost (%1)").arg(error);
        // The host may have read the start of what is kept: the console
        // could not wait for its proof.
        if (twiceKept > 0)
            where += QStringLiteral(" (the host may have read %1 of them already: they may "
                                    "arrive twice)")
                         .arg(twiceKept);
    } else {
        where = QStringLiteral("lost (no backlog file)");
    }
    if (handedAtClose_ > 0 || keptAtClose_ > 0)
        emit report(QStringLiteral("NMS link: at the end of the session %1 bytes were handed to "
                                   "%2:%3; %4 bytes not delivered were %5")
                        .arg(handedAtClose_)
                        .arg(host_.toString())
                        .arg(port_)
                        .arg(keptAtClose_)
                        .arg(keptAtClose_ > 0 ? where : QStringLiteral("none")));
}

void NmsLink::configure()
{
    // A host or port text that names none leaves the one in force.
    if (auto a = ParseIPv4Address(settings_.EipTrap()))
        host_ = *a;
    if (auto p = ParsePort(settings_.EportTrap()))
        port_ = *p;
    configured_ = true;
}

void NmsLink::closeConnection()
{
    if (!TnCnx)
        return;
    QTcpSocket *s = TnCnx;
    // What was not proven delivered goes back to TrapBuf.
    ended(s);
    TnCnx = nullptr;
    s->disconnect(this);
    s->abort();
    // Never called from one of this socket's own signals, so it can go now
    // (and its descriptor with it, also where no event loop runs).
    delete s;
}

void NmsLink::connectNow()
{
    closeConnection();
    auto *s = new QTcpSocket(this);
    TnCnx = s;
    telnet_.reset();
    connect(s, &QTcpSocket::connected, this, [this, s] { connected(s); });
    connect(s, &QTcpSocket::bytesWritten, this, [this, s](qint64 n) { written(s, n); });
    connect(s, &QTcpSocket::readyRead, this, [this, s] { hostData(s); });
    connect(s, &QTcpSocket::disconnected, this, [this, s] { ended(s); });
    connect(s, &QTcpSocket::errorOccurred, this, [this, s] {
        if (s->state() == QAbstractSocket::UnconnectedState)
            ended(s);
    });
    lastTryMs_ = clock_.monotonicMs();
    ++attempts_;
    emit attemptStarted();
    s->connectToHost(host_, port_);
}

void NmsLink::connected(QTcpSocket *s)
{
    if (s != TnCnx)
        return;
    SetKeepAlive(s->socketDescriptor());
    proveTimer_.start();
    // The held output goes at once, not with the exchange's next chunk.
    pump();
}

void NmsLink::PbxOutput(const QByteArray &chunk)
{
    if (!wantsOutput())
        return;
    appended_ += chunk.size();
    if (established()) {
        if (trap_.isEmpty() && ledger_.inSocket() < SendWindow) {
            send(chunk, false);
        } else {
            dropped(trap_.append(chunk));
            pump();
        }
        if (clock_.monotonicMs() - lastProveMs_ >= ProveCheckMs)
            prove();
        return;
    }
    const qint64 now = clock_.monotonicMs();
    // Before the start-up has read the host and port there is nowhere the
    // operator chose to connect to: the output is only held.
    if (configured_ && (lastTryMs_ == 0 || (now - lastTryMs_) / 1000 > RetryAfterSecs))
        connectNow();
    dropped(trap_.append(chunk));
}

void NmsLink::tick()
{
    if (established()) {
        prove();
    } else if (configured_ && settings_.CBoxTrap() && undelivered() > 0) {
        const qint64 now = clock_.monotonicMs();
        if (lastTryMs_ == 0 || (now - lastTryMs_) / 1000 > RetryAfterSecs)
            connectNow();
    }
    persist(false);
}

void NmsLink::persist(bool force)
{
    if (settings_.backlogFile.isEmpty())
        return;
    const qint64 now = clock_.monotonicMs();
    const qint64 held = undelivered();
    if (!force) {
        // A short backlog is not worth the disk; a file that still holds
        // bytes is kept current, and removed once they are proven.
        if (!fileHolds_ && held < PersistFromBytes)
            return;
        if (held == persisted_ && appended_ == persistedAppended_)
            return;
        if (held > 0 && now - lastPersistMs_ < PersistEveryMs)
            return;
    }
    // On the wire what the connection has not proven comes first.
    const DeliveryLedger::GiveBack g = ledger_.pending();
    const QByteArray bytes = g.output + trap_.bytes();
    const QString error = TrapBuffer::save(settings_.backlogFile, bytes, g.twice);
    // Told once, not every few seconds.
    if (!error.isEmpty() && !persistFailed_)
        emit report(QStringLiteral("NMS link: %1").arg(error));
    persistFailed_ = !error.isEmpty();
    fileHolds_ = error.isEmpty() && !bytes.isEmpty();
    persisted_ = held;
    persistedAppended_ = appended_;
    lastPersistMs_ = now;
}

void NmsLink::pump()
{
    while (established() && !trap_.isEmpty()) {
        const qint64 room = SendWindow - ledger_.inSocket();
        if (room <= 0)
            return;
        send(trap_.take(room), false);
    }
    if (trap_.isEmpty() && established())
        dropReported_ = false;
}

void NmsLink::send(const QByteArray &output, bool control)
{
    const QByteArray bytes = ledger_.hand(output, control);
    if (!bytes.isEmpty())
        TnCnx->write(bytes);
}

void NmsLink::written(QTcpSocket *s, qint64 n)
{
    if (s != TnCnx)
        return;
    ledger_.written(n);
    pump();
}

void NmsLink::observe()
{
    if (!TnCnx)
        return;
    // The bytes the host's TCP has acknowledged: those the system took,
    // less those it still keeps. Where the system cannot say, nothing is
    // taken as acknowledged and nothing is proven.
    const TcpProbe p = ProbeTcp(TnCnx->socketDescriptor());
    const qint64 acked = p.unacked >= 0 ? ledger_.writtenBytes() - p.unacked : 0;
    ledger_.observe(clock_.monotonicMs(), acked, p.window);
}

void NmsLink::prove()
{
    if (!established())
        return;
    lastProveMs_ = clock_.monotonicMs();
    observe();
}

void NmsLink::ended(QTcpSocket *s)
{
    if (s != TnCnx)
        return;
    proveTimer_.stop();
    const DeliveryLedger::GiveBack g = ledger_.giveBack();
    dropped(trap_.giveBack(g.output, g.beforeHead));
    reportGiveBack(g);
}

void NmsLink::reportGiveBack(const DeliveryLedger::GiveBack &g)
{
    if (g.twice > 0) {
        resentBytes_ += g.twice;
        emit report(QStringLiteral("NMS link: %1 bytes sent again after the connection to "
                                   "%2:%3 ended; they may arrive twice")
                        .arg(g.twice)
                        .arg(host_.toString())
                        .arg(port_));
    }
    if (g.possiblyLost > 0) {
        possiblyLost_ += g.possiblyLost;
        emit report(QStringLiteral("NMS link: %1 bytes the host at %2:%3 had acknowledged were "
                                   "possibly lost when the connection ended")
                        .arg(g.possiblyLost)
                        .arg(host_.toString())
                        .arg(port_));
    }
}

void NmsLink::hostData(QTcpSocket *s)
{
    if (s != TnCnx)
        return;
    QByteArray ignored, answer;
    telnet_.receive(s->readAll(), ignored, answer);
    if (!answer.isEmpty() && established())
        send(answer, true);
}

void NmsLink::dropped(qint64 lines)
{
    if (lines <= 0 || dropReported_)
        return;
    dropReported_ = true;
    const QString text =
        QStringLiteral("The NMS host cannot take the PBX output: the %1 oldest held lines "
                       "were dropped to keep the backlog within %2 MiB.")
            .arg(lines)
            .arg(TrapBufCap >> 20);
    // Never from inside the receive path: the box waits for the loop.
    QTimer::singleShot(0, this, [this, text] { dialogs_.warning(text); });
}
