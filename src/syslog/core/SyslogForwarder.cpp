#include "syslog/core/SyslogForwarder.h"

#include <QFile>
#include <QHostInfo>
#include <QMetaObject>
#include <QMutexLocker>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>

#include <chrono>

#include <cerrno>

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace
{

qint64 SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

QString SyslogGroupedNumber(quint64 n)
{
    QString s = QString::number(n);
    for (qsizetype i = s.size() - 3; i > 0; i -= 3)
        s.insert(i, QLatin1Char(' '));
    return s;
}

QString SyslogStatusText(const SyslogStatus &s)
{
    using St = SyslogStatus::State;
    if (s.state == St::Off)
        return QStringLiteral("Syslog off");
    const QString behind =
        SyslogGroupedNumber(s.behind) +
        (s.writtenOnly ? QStringLiteral(" not written") : QStringLiteral(" behind"));
    switch (s.state) {
    case St::Open:
        return QStringLiteral("Syslog ") + behind;
    case St::Connecting:
        return QStringLiteral("Syslog connecting, ") + behind;
    case St::Down:
        return QStringLiteral("Syslog down, ") + behind;
    case St::Stalled:
        return QStringLiteral("Syslog no answer, ") + behind;
    case St::Off:
        break;
    }
    return {};
}

QString SyslogResentText(const SyslogStatus &s)
{
    // Over TCP "written" proves nothing at the collector: both are bounds.
    if (s.writtenOnly)
        return QStringLiteral("sent again %1 messages written before and %2 not written (at most "
                              "one more copy at the collector each)")
            .arg(s.resentConfirmed)
            .arg(s.resentUnconfirmed);
    return QStringLiteral("sent again %1 messages the collector had confirmed (one more copy there "
                          "each) and %2 unconfirmed (at most one more copy each)")
        .arg(s.resentConfirmed)
        .arg(s.resentUnconfirmed);
}

QString SyslogForwarder::checkpointPath(const QString &programFolder)
{
    return programFolder + QStringLiteral("/syslog/Syslog.chk");
}

SyslogForwarder::SyslogForwarder(const Clock &clock, const QString &programFolder)
    : clock_(clock), folder_(programFolder), queue_(programFolder, clock)
{
    qRegisterMetaType<SyslogStatus>();
    qRegisterMetaType<SyslogSettings>();
    qRegisterMetaType<SyslogTiming>();
    qRegisterMetaType<QList<AlarmRule>>();
    for (QTimer *t : {&retryTimer_, &connectTimer_, &ackTimer_})
        t->setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &SyslogForwarder::connectNow);
    connect(&connectTimer_, &QTimer::timeout, this, [this] {
        breakSession(QStringLiteral("no connection within %1 s").arg(timing_.connectMs / 1000.0));
    });
    connect(&ackTimer_, &QTimer::timeout, this, &SyslogForwarder::onAckTimeout);
    connect(&statusTimer_, &QTimer::timeout, this, [this] {
        checkWritten();
        pump();
        emitStatus();
    });
    connect(&syncTimer_, &QTimer::timeout, this, [this] { cpFile_.sync(); });
}

SyslogForwarder::~SyslogForwarder()
{
    shutdown();
}

void SyslogForwarder::post(const QByteArray &line, qint64 arrivalMs, bool captured,
                           const QDate &captureDay, qint64 captureLine)
{
    QMutexLocker lock(&inboxMutex_);
    if (inboxBytes_ + line.size() > InboxBytes) {
        // A captured line is still in its file; only its time is lost.
        if (!captured)
            ++inboxDropped_;
        return;
    }
    inbox_.push_back({Pending{line, arrivalMs}, captured,
                      captured && captureDay.isValid() && captureLine >= 0
                          ? PlaceKey(captureDay, captureLine)
                          : -1});
    inboxBytes_ += line.size() + 32;
    if (!wakePosted_) {
        wakePosted_ = true;
        QMetaObject::invokeMethod(this, &SyslogForwarder::drainInbox, Qt::QueuedConnection);
    }
}

void SyslogForwarder::drainInbox()
{
    std::vector<Posted> in;
    quint64 lost = 0;
    {
        QMutexLocker lock(&inboxMutex_);
        in.swap(inbox_);
        inboxBytes_ = 0;
        wakePosted_ = false;
        lost = inboxDropped_;
        inboxDropped_ = 0;
    }
    if (!configured_)
        return;
    for (auto &[p, captured, placeKey] : in) {
        if (captured && placeKey >= 0) {
            placeHints_[placeKey] = p.ms;
            while (placeHints_.size() > size_t(qMax(1, timing_.timeHints)))
                placeHints_.erase(placeHints_.begin()); // the oldest line's
            continue;
        }
        if (captured) {
            addHint(qHash(p.text), p.ms);
            continue;
        }
        if (memory_.size() >= size_t(MemoryQueueLines) ||
            memoryBytes_ + p.text.size() > MemoryQueueBytes) {
            ++lost;
            continue;
        }
        memoryBytes_ += p.text.size();
        memory_.push_back(std::move(p));
    }
    if (lost) {
        if (droppedSinceLog_ == 0)
            log(QStringLiteral("Syslog: the queue in memory is full (capture off); lines are "
                               "dropped until it has room"));
        status_.dropped += lost;
        droppedSinceLog_ += lost;
    }
    pump();
}

void SyslogForwarder::configure(const SyslogSettings &s, const QList<AlarmRule> &rules,
                                const SyslogTiming &timing)
{
    const bool same = configured_ && s == settings_;
    timing_ = timing;
    matcher_.setRules(rules);
    if (same)
        return;
    if (configured_)
        shutdown();
    settings_ = s;
    origin_.facility = s.facility;
    origin_.enterprise = s.enterprise;
    origin_.hostname = s.exchange.isEmpty() ? QHostInfo::localHostName().toLatin1() : s.exchange;
    status_ = SyslogStatus();
    status_.peer = QString::fromLatin1(s.host) + QLatin1Char(':') + QString::number(s.port);
    status_.writtenOnly = s.transport == SyslogTransport::Tcp;
    if (!s.enabled) {
        configured_ = false;
        setState(SyslogStatus::State::Off);
        emitStatus();
        return;
    }
    configured_ = true;
    bool found = false;
    const QString err = cpFile_.open(checkpointPath(folder_), &cp_, &found);
    if (!err.isEmpty())
        log(QStringLiteral("Syslog: ") + err);
    const QString dayText = QStringLiteral("dd-MM-yy");
    if (!found && (cpFile_.damaged() || !cpFile_.isOpen())) {
        // Nothing says how far the collector got: from the start of the day
        // the checkpoint was last written (at most a week back), so lines
        // may come twice but none is passed over.
        const QDate today = clock_.today();
        QDate from = cpFile_.lastWritten().isValid() ? cpFile_.lastWritten().date() : today;
        from = qBound(today.addDays(-(DamagedCheckpointDays - 1)), from, today);
        cp_.acked = cp_.sent = CapturePosition{from, 0, 0};
        log(QStringLiteral("Syslog: checkpoint damaged: sending again from line 1 of %1 (lines "
                           "the collector already has may come twice)")
                .arg(from.toString(dayText)));
        cpDirty_ = true;
        storeCheckpoint();
    } else if (!found) {
        // A first start takes the capture from now on, not the whole archive.
        queue_.seek(CapturePosition{clock_.today(), 0, 0});
        while (!queue_.read(10000).isEmpty()) {
        }
        cp_.acked = cp_.sent = queue_.position();
        log(QStringLiteral("Syslog: no checkpoint (a first start): forwarding from line %1 of "
                           "%2, the end of the capture")
                .arg(cp_.acked.line + 1)
                .arg(cp_.acked.day.toString(dayText)));
        cpDirty_ = true;
        storeCheckpoint();
    }
    queue_.seek(cp_.acked);
    QString text =
        QStringLiteral("Syslog to %1 (%2) started at line %3 of %4")
            .arg(status_.peer, s.transport == SyslogTransport::Tcp ? QStringLiteral("TCP")
                                                                   : QStringLiteral("RELP"))
            .arg(cp_.acked.line + 1)
            .arg(cp_.acked.day.toString(QStringLiteral("dd-MM-yy")));
    // What the run before sent beyond the checkpoint goes again: said now,
    // so that the log holds it even if this run is killed before its end.
    if (const quint64 again = messagesSentBefore()) {
        SyslogStatus before;
        before.writtenOnly = status_.writtenOnly;
        before.resentUnconfirmed = again;
        text += QStringLiteral("; the run before went further: ") + SyslogResentText(before);
    }
    log(text);
    statusTimer_.start(timing_.statusMs);
    syncTimer_.start(2000);
    retryMs_ = timing_.retryMinMs;
    connectNow();
}

quint64 SyslogForwarder::messagesSentBefore()
{
    CaptureQueue scan(folder_, clock_);
    scan.seek(cp_.acked);
    quint64 n = 0;
    while (cp_.acked < cp_.sent) {
        const QList<CaptureItem> items = scan.read(256);
        if (items.isEmpty())
            break;
        for (const CaptureItem &it : items) {
            if (cp_.sent < it.after)
                return n;
            n += matcher_.match(it.text) < 0 ? 1 : 2;
        }
    }
    return n;
}

void SyslogForwarder::setRules(const QList<AlarmRule> &rules)
{
    matcher_.setRules(rules);
}

void SyslogForwarder::shutdown()
{
    if (!configured_)
        return;
    stopSession();
    storeCheckpoint();
    cpFile_.close();
    statusTimer_.stop();
    syncTimer_.stop();
    retryTimer_.stop();
    logRepeats();
    quietBack_ = false;
    lastBreakReason_.clear();
    lastBreakMs_ = -1;
    log(QStringLiteral("Syslog to %1 stopped: %2 lines and %3 alarms %4, %5, %6 dropped, "
                       "%7 lines behind")
            .arg(status_.peer)
            .arg(status_.lines)
            .arg(status_.alarms)
            .arg(settings_.transport == SyslogTransport::Tcp ? QStringLiteral("written")
                                                             : QStringLiteral("delivered"))
            .arg(SyslogResentText(status_))
            .arg(status_.dropped)
            .arg(status_.behind));
    configured_ = false;
    // What this collector confirmed says nothing of the next one's store.
    ackedBefore_.clear();
    memory_.clear();
    memoryBytes_ = 0;
    memorySent_ = 0;
    setState(SyslogStatus::State::Off);
}

int SyslogForwarder::window() const
{
    return settings_.transport == SyslogTransport::Tcp ? timing_.tcpWindow : timing_.relpWindow;
}

void SyslogForwarder::setState(SyslogStatus::State s, const QString &reason)
{
    const bool changed = s != status_.state || reason != status_.reason;
    status_.state = s;
    status_.reason = reason;
    if (changed)
        emitStatus();
}

void SyslogForwarder::log(const QString &text)
{
    emit logLine(text);
}

void SyslogForwarder::emitStatus()
{
    if (quietBack_ && open_ && sessionConfirmed_ &&
        clock_.monotonicMs() - lastBreakMs_ >= timing_.repeatMs) {
        // The session outlasted the failure that kept coming back.
        quietBack_ = false;
        logRepeats();
        confirmedBack();
    }
    if (droppedSinceLog_ && memory_.size() < size_t(MemoryQueueLines) / 2) {
        log(QStringLiteral("Syslog: %1 lines dropped while the queue in memory was full")
                .arg(droppedSinceLog_));
        droppedSinceLog_ = 0;
    }
    if (configured_)
        status_.behind = queue_.linesAhead() + quint64(ahead_.size()) + quint64(flightLines_) +
                         quint64(memory_.size());
    status_.unanswered = quint64(flights_.size());
    emit statusChanged(status_);
}

void SyslogForwarder::connectNow()
{
    if (!configured_ || socket_)
        return;
    setState(SyslogStatus::State::Connecting, status_.reason);
    QSslSocket *ssl = nullptr;
    if (settings_.tls) {
        ssl = new QSslSocket(this);
        socket_ = ssl;
        if (!settings_.caFile.isEmpty()) {
            QSslConfiguration conf = ssl->sslConfiguration();
            conf.setCaCertificates(
                QSslCertificate::fromPath(QString::fromLocal8Bit(settings_.caFile)));
            ssl->setSslConfiguration(conf);
        }
        if (!settings_.certFile.isEmpty()) {
            // A collector that checks who sends asks for this certificate.
            QSslConfiguration conf = ssl->sslConfiguration();
            const QList<QSslCertificate> mine =
                QSslCertificate::fromPath(QString::fromLocal8Bit(settings_.certFile));
            QFile keyFile(QString::fromLocal8Bit(settings_.keyFile));
            QSslKey key;
            if (keyFile.open(QIODevice::ReadOnly)) {
                const QByteArray pem = keyFile.readAll();
                key = QSslKey(pem, QSsl::Ec);
                if (key.isNull())
                    key = QSslKey(pem, QSsl::Rsa);
            }
            if (!mine.isEmpty())
                conf.setLocalCertificate(mine.first());
            conf.setPrivateKey(key);
            ssl->setSslConfiguration(conf);
        }
        ssl->setPeerVerifyMode(QSslSocket::VerifyPeer);
        connect(ssl, &QSslSocket::encrypted, this, &SyslogForwarder::onConnected);
        connect(ssl, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &e) {
            breakSession(QStringLiteral("TLS: ") +
                         (e.isEmpty() ? QString() : e.first().errorString()));
        });
    } else {
        socket_ = new QTcpSocket(this);
        connect(socket_, &QTcpSocket::connected, this, &SyslogForwarder::onConnected);
    }
    connect(socket_, &QTcpSocket::readyRead, this, &SyslogForwarder::onReadyRead);
    connect(socket_, &QTcpSocket::bytesWritten, this, &SyslogForwarder::onBytesWritten);
    connect(socket_, &QTcpSocket::errorOccurred, this, &SyslogForwarder::onSocketError);
    connect(socket_, &QTcpSocket::disconnected, this, &SyslogForwarder::onSocketError);
    reader_.reset();
    open_ = false;
    sessionConfirmed_ = false;
    queuedBytes_ = writtenBytes_ = 0;
    takenSamples_.clear();
    tlsMarks_.clear();
    tlsTaken_ = 0;
    peerWindow_ = 0;
    written_.clear();
    connectTimer_.start(timing_.connectMs);
    if (ssl)
        ssl->connectToHostEncrypted(QString::fromLatin1(settings_.host), quint16(settings_.port));
    else
        socket_->connectToHost(QString::fromLatin1(settings_.host), quint16(settings_.port));
}

void SyslogForwarder::onConnected()
{
    connectTimer_.stop();
    if (settings_.transport == SyslogTransport::Tcp) {
        open_ = true;
        setState(SyslogStatus::State::Open);
        pump();
        return;
    }
    txnr_ = 1;
    openTxnr_ = txnr_;
    txnr_ = RelpNextTxnr(txnr_);
    const QByteArray offers = "relp_version=0\nrelp_software=vexapbx\ncommands=syslog";
    socket_->write(RelpEncode(openTxnr_, "open", offers));
    ackTimer_.start(timing_.ackTimeoutMs);
}

void SyslogForwarder::onReadyRead()
{
    if (!socket_)
        return;
    const QByteArray bytes = socket_->readAll();
    if (settings_.transport == SyslogTransport::Tcp)
        return; // a plain TCP collector has nothing to say
    QList<RelpFrame> frames;
    const bool ok = reader_.feed(bytes.constData(), bytes.size(), frames);
    for (const RelpFrame &f : frames) {
        handleFrame(f);
        if (!socket_)
            return;
    }
    if (!ok)
        breakSession(QStringLiteral("the collector's answer cannot be read: ") +
                     QString::fromLatin1(reader_.error()));
}

void SyslogForwarder::handleFrame(const RelpFrame &f)
{
    if (f.command == "serverclose")
        return breakSession(QStringLiteral("the collector closed the session"));
    if (f.command != "rsp")
        return breakSession(QStringLiteral("the collector sent \"%1\"")
                                .arg(QString::fromLatin1(f.command.left(32))));
    RelpResponse r;
    if (!ParseRelpResponse(f.data, &r))
        return breakSession(QStringLiteral("the collector's answer has no status"));
    if (!open_) {
        if (f.txnr != openTxnr_)
            return breakSession(QStringLiteral("the collector answered a session not opened"));
        if (r.code != 200)
            return breakSession(QStringLiteral("the collector refused the session: %1 %2")
                                    .arg(r.code)
                                    .arg(QString::fromLatin1(r.text.left(200))));
        if (!RelpOffersSyslog(r.rest))
            return breakSession(QStringLiteral("the collector does not take syslog messages"));
        open_ = true;
        ackTimer_.stop();
        setState(SyslogStatus::State::Open);
        pump();
        return;
    }
    if (r.code != 200) {
        // Known not taken: sent again, it is no repeat.
        for (Flight &fl : flights_)
            if (fl.txnr == f.txnr && !fl.acked)
                fl.refused = true;
        return breakSession(QStringLiteral("the collector refused a message: %1 %2")
                                .arg(r.code)
                                .arg(QString::fromLatin1(r.text.left(200))));
    }
    acknowledge(f.txnr);
}

void SyslogForwarder::acknowledge(quint32 txnr)
{
    bool known = false;
    for (Flight &fl : flights_) {
        if (fl.txnr == txnr && !fl.acked) {
            fl.acked = true;
            known = true;
            break;
        }
    }
    if (!known)
        return breakSession(
            QStringLiteral("the collector answered message %1, never sent").arg(txnr));
    popAcknowledged();
}

void SyslogForwarder::popAcknowledged()
{
    bool moved = false;
    while (!flights_.empty() && flights_.front().acked) {
        const Flight fl = flights_.front();
        flights_.pop_front();
        moved = true;
        if (!fl.again)
            ++(fl.alarm ? status_.alarms : status_.lines);
        if (!fl.lastOfLine) {
            // The line's message before its alarm's: if the session breaks
            // now, the line goes again and this message is a repeat.
            if (fl.memory)
                memory_.front().ackedBefore |= KnownBit(false, false);
            else
                ackedBefore_.push_back(AckedBefore{fl.after, false});
            continue;
        }
        if (fl.memory) {
            memoryBytes_ -= memory_.front().text.size();
            memory_.pop_front();
            --memorySent_;
        } else {
            --flightLines_;
            if (settings_.transport == SyslogTransport::Tcp) {
                // alarm: the line went with its alarm (two messages).
                written_.push_back(Written{fl.endByte, fl.alarm, cp_.acked, fl.after});
                while (!written_.empty() &&
                       written_.front().endByte <= fl.endByte - WrittenWindows * peerWindow_)
                    written_.pop_front();
            }
            cp_.acked = fl.after;
            cpDirty_ = true;
        }
    }
    if (moved) {
        confirmedBack();
        if (flights_.empty())
            ackTimer_.stop();
        else
            ackTimer_.start(timing_.ackTimeoutMs);
        markCheckpoint();
        if (status_.state == SyslogStatus::State::Stalled)
            setState(SyslogStatus::State::Open);
        pump();
    }
}

// A collector is back once it has taken a message, not when it opens a
// session: one that accepts and then breaks the protocol keeps the growing
// pause between tries, and its failures are not logged again and again.
void SyslogForwarder::logRepeats()
{
    if (repeats_ > 0)
        log(QStringLiteral("Syslog to %1: the failure before, %2 times more")
                .arg(status_.peer)
                .arg(repeats_));
    repeats_ = 0;
}

void SyslogForwarder::confirmedBack()
{
    sessionConfirmed_ = true;
    retryMs_ = timing_.retryMinMs;
    if (downSinceMs_ < 0 || quietBack_)
        return;
    QString text = QStringLiteral("Syslog to %1 back after %2 s, %3 lines behind")
                       .arg(status_.peer)
                       .arg((clock_.monotonicMs() - downSinceMs_) / 1000)
                       .arg(queue_.linesAhead() + memory_.size());
    if (failedSessions_ > 1)
        text += QStringLiteral(" (%1 sessions failed meanwhile)").arg(failedSessions_);
    log(text);
    downSinceMs_ = -1;
    failedSessions_ = 0;
    repeats_ = 0;
    lastLoggedReason_.clear();
}

void SyslogForwarder::onBytesWritten(qint64 n)
{
    if (settings_.transport != SyslogTransport::Tcp)
        return;
    writtenBytes_ += n;
    if (settings_.tls && socket_) {
        // The bytes counted here are encrypted and handed on by now; their
        // end in the encrypted stream is what the system has had so far plus
        // what the socket still holds.
        qint64 acked = 0, handed = 0, window = 0;
        if (tcpInfo(&acked, &handed, &window))
            tlsMarks_.emplace_back(writtenBytes_,
                                   handed +
                                       static_cast<QSslSocket *>(socket_)->encryptedBytesToWrite());
    }
    checkWritten();
}

bool SyslogForwarder::tcpInfo(qint64 *acked, qint64 *handed, qint64 *window) const
{
    const int fd = socket_ ? int(socket_->socketDescriptor()) : -1;
    if (fd < 0)
        return false;
    tcp_info ti{};
    socklen_t len = sizeof ti;
    int outq = 0;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &ti, &len) != 0 ||
        ::ioctl(fd, SIOCOUTQ, &outq) != 0)
        return false;
    *acked = qint64(ti.tcpi_bytes_acked);
    *handed = *acked + outq;
    *window = qint64(ti.tcpi_snd_wnd);
    return true;
}

// Plain TCP: a message counts as written once the collector's side of the
// connection has taken its bytes (the system's queue of bytes it has not
// acknowledged is past it), and only while the collector has not closed its
// side: a peer that accepts and closes takes nothing, and what was handed to
// the system after its close is sent again in the next session.
void SyslogForwarder::checkWritten()
{
    if (!socket_ || !open_ || settings_.transport != SyslogTransport::Tcp)
        return;
    const int fd = int(socket_->socketDescriptor());
    qint64 taken = writtenBytes_;
    if (fd >= 0) {
        char c;
        const ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return breakSession(QStringLiteral("the collector closed the connection"));
        qint64 acked = 0, handed = 0, window = 0;
        if (tcpInfo(&acked, &handed, &window)) {
            peerWindow_ = qMax(peerWindow_, window);
            if (!settings_.tls) {
                taken -= handed - acked;
            } else {
                while (!tlsMarks_.empty() && tlsMarks_.front().second <= acked) {
                    tlsTaken_ = tlsMarks_.front().first;
                    tlsMarks_.pop_front();
                }
                taken = tlsTaken_;
            }
        } else if (settings_.tls) {
            taken = tlsTaken_;
        }
    }
    // A peer's system takes bytes its program then throws away by closing
    // (a reset comes back): bytes count once they were taken a while ago
    // and the connection has stood since.
    const qint64 now = SteadyMs();
    if (taken > (takenSamples_.empty() ? 0 : takenSamples_.back().first))
        takenSamples_.emplace_back(taken, now);
    qint64 settled = 0;
    while (!takenSamples_.empty() && now - takenSamples_.front().second >= TcpSettleMs) {
        settled = takenSamples_.front().first;
        takenSamples_.pop_front();
    }
    if (settled == 0)
        return;
    for (Flight &fl : flights_) {
        if (fl.endByte > settled)
            break;
        fl.acked = true;
    }
    popAcknowledged();
}

void SyslogForwarder::onSocketError()
{
    if (!socket_)
        return;
    breakSession(socket_->errorString());
}

void SyslogForwarder::onAckTimeout()
{
    if (!socket_)
        return;
    const QString why =
        QStringLiteral("no answer from the collector for %1 s").arg(timing_.ackTimeoutMs / 1000.0);
    breakSession(why, SyslogStatus::State::Stalled);
}

void SyslogForwarder::stopSession()
{
    connectTimer_.stop();
    ackTimer_.stop();
    if (socket_) {
        QTcpSocket *s = socket_;
        socket_ = nullptr;
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
    open_ = false;
    if (!written_.empty()) {
        // A peer that stopped reading may hold these unread: they go again.
        cp_.acked = written_.front().from;
        for (const Written &w : written_) {
            ackedBefore_.push_back(AckedBefore{w.after, false});
            if (w.alarm)
                ackedBefore_.push_back(AckedBefore{w.after, true});
        }
        written_.clear();
        markCheckpoint();
    }
    // What was not acknowledged is sent again from the checkpoint; what was
    // acknowledged behind it is remembered, so that sending it again counts
    // as a repeat for certain.
    std::erase_if(ackedBefore_, [this](const AckedBefore &a) { return !(cp_.acked < a.after); });
    size_t memoryLine = 0;
    for (const Flight &fl : flights_) {
        // Confirmed behind one that was not: delivered, counted now.
        if (fl.acked && !fl.again)
            ++(fl.alarm ? status_.alarms : status_.lines);
        // A repeat sent again is a repeat again, answered or not.
        const bool confirmed = fl.acked || fl.again;
        if (fl.memory) {
            if ((confirmed || fl.refused) && memoryLine < memory_.size())
                memory_[memoryLine].ackedBefore |= KnownBit(fl.alarm, !confirmed);
            memoryLine += fl.lastOfLine;
        } else if (confirmed || fl.refused) {
            ackedBefore_.push_back(AckedBefore{fl.after, fl.alarm, !confirmed});
        }
    }
    for (size_t i = 0; i < memorySent_ && i < memory_.size(); ++i)
        memory_[i].sentBefore = true;
    flights_.clear();
    flightLines_ = 0;
    memorySent_ = 0;
    ahead_.clear();
    queue_.seek(cp_.acked);
}

void SyslogForwarder::breakSession(const QString &reason, SyslogStatus::State next)
{
    if (!socket_)
        return;
    const bool confirmed = sessionConfirmed_;
    stopSession();
    // Down since a break, with no return logged since.
    const bool stillDown = downSinceMs_ >= 0;
    if (downSinceMs_ < 0)
        downSinceMs_ = clock_.monotonicMs();
    ++failedSessions_;
    const qint64 now = clock_.monotonicMs();
    const bool repeat = reason == lastBreakReason_ &&
                        (stillDown || (lastBreakMs_ >= 0 && now - lastBreakMs_ < timing_.repeatMs));
    lastBreakMs_ = now;
    if (!repeat) {
        logRepeats();
        quietBack_ = false;
        lastBreakReason_ = reason;
        log(QStringLiteral("Syslog to %1 lost: %2; %3 lines behind")
                .arg(status_.peer, reason)
                .arg(queue_.linesAhead() + memory_.size()));
        lastLoggedReason_ = reason;
    } else {
        ++repeats_;
        if (confirmed)
            quietBack_ = true;
    }
    setState(next, reason);
    scheduleRetry();
}

void SyslogForwarder::scheduleRetry()
{
    retryTimer_.start(retryMs_);
    retryMs_ = qMin(retryMs_ * 2, timing_.retryMaxMs);
}

void SyslogForwarder::addHint(size_t hash, qint64 ms)
{
    if (hints_.size() >= size_t(qMax(1, timing_.timeHints))) {
        dropOldestHint();
        hintsOverflowed_ = true;
    }
    hintIndex_[hash].push_back(hintBase_ + hints_.size());
    hints_.push_back(Hint{hash, ms});
}

void SyslogForwarder::dropOldestHint()
{
    const auto it = hintIndex_.find(hints_.front().hash);
    if (it != hintIndex_.end()) {
        it->second.pop_front(); // the oldest of its text is the front
        if (it->second.empty())
            hintIndex_.erase(it);
    }
    hints_.pop_front();
    ++hintBase_;
}

qint64 SyslogForwarder::placeHint(const QDate &day, qint64 line)
{
    // The reader takes the lines of the capture in order: hints of the lines
    // before this one are of lines it has passed.
    const qint64 key = PlaceKey(day, line);
    const auto it = placeHints_.lower_bound(key);
    placeHints_.erase(placeHints_.begin(), it);
    if (it == placeHints_.end() || it->first != key)
        return -1;
    const qint64 ms = it->second;
    placeHints_.erase(it);
    return ms;
}

qint64 SyslogForwarder::timeHint(const QByteArray &text)
{
    // The reader meets captured lines in the order the console wrote them:
    // the oldest hint with the text is the line's, and hints before it are
    // of lines the reader has passed (sent before their hand-off came).
    const auto it = hintIndex_.find(qHash(text));
    if (it == hintIndex_.end())
        return -1;
    const quint64 seq = it->second.front();
    const qint64 ms = hints_[size_t(seq - hintBase_)].ms;
    while (hintBase_ <= seq)
        dropOldestHint();
    return ms;
}

qint64 SyslogForwarder::recordedTime(const QDate &day, quint64 number, bool reload)
{
    const qint64 index = qint64(number) - 1;
    qint32 ms = day == timesDay_ ? times_.at(index) : LineTimes::None;
    // A day's record is read once, and again at most once a second while
    // lines beyond it are asked for.
    if (ms == LineTimes::None && reload &&
        (day != timesDay_ ||
         (index >= times_.size() && clock_.monotonicMs() - timesLoadedMs_ >= 1000))) {
        times_ = LineTimesTable::load(folder_, day, qint64(1) << 26);
        timesDay_ = day;
        timesLoadedMs_ = clock_.monotonicMs();
        ms = times_.at(index);
    }
    if (ms == LineTimes::None)
        return -1;
    return QDateTime(day, QTime::fromMSecsSinceStartOfDay(ms)).toMSecsSinceEpoch();
}

void SyslogForwarder::pump()
{
    if (!configured_ || !socket_ || !open_)
        return;
    const int win = window();
    while (int(flights_.size()) < win) {
        if (ahead_.empty()) {
            for (CaptureItem &it : queue_.read(qMax(16, win)))
                ahead_.push_back(std::move(it));
            if (const QString n = queue_.takeNotice(); !n.isEmpty())
                log(QStringLiteral("Syslog: ") + n);
            if (ahead_.empty() && hintsOverflowed_) {
                // Caught up: every hint left is of a line already read.
                hintBase_ += hints_.size();
                hints_.clear();
                hintIndex_.clear();
                hintsOverflowed_ = false;
            }
            // What the shortened file holds was not sent from it as it is
            // now: the sent point goes back with the reading, so only lines
            // sent twice from here on count as sent again.
            if (const CapturePosition from = queue_.takeReread();
                from.isValid() && from < cp_.sent) {
                cp_.sent = from;
                markCheckpoint();
            }
        }
        if (!ahead_.empty()) {
            const CaptureItem &it = ahead_.front();
            const int rule = matcher_.match(it.text);
            // A line and its alarm go out together, within the window.
            if (int(flights_.size()) + (rule < 0 ? 1 : 2) > win)
                break;
            // The record is the line's own time; a hint is matched by text
            // alone, so it is taken only while none was dropped unmet (the
            // line's own may be gone and a later line's found).
            qint64 hint = placeHint(it.day, qint64(it.number) - 1);
            if (hint < 0 && !hintsOverflowed_)
                hint = timeHint(it.text);
            if (hint >= 0)
                hintsLive_ = true;
            qint64 ms = recordedTime(it.day, it.number, hint < 0);
            if (ms < 0)
                ms = hint;
            if (ms < 0 && hintsLive_ && cp_.sent < it.after) {
                // Read from the file before its hand-off reached this thread
                // (the record is written, and read here, a moment later).
                // Real time, not the console's clock: this waits for another
                // thread.
                const qint64 now = SteadyMs();
                if (hintWaitSinceMs_ < 0)
                    hintWaitSinceMs_ = now;
                if (now - hintWaitSinceMs_ < HintWaitMs)
                    break; // the hand-off, or the status timer, pumps again
                hintsLive_ = false;
            }
            hintWaitSinceMs_ = -1;
            const SyslogLine line{it.text, it.day, it.number, ms};
            const CapturePosition after = it.after;
            const bool sentBefore = !(cp_.sent < after);
            quint8 ackedBefore = 0;
            if (sentBefore) {
                std::erase_if(ackedBefore_, [&](const AckedBefore &a) {
                    if (!(a.after == after))
                        return false;
                    ackedBefore |= KnownBit(a.alarm, a.refused);
                    return true;
                });
            }
            ahead_.pop_front();
            sendLine(line, rule, false, after, sentBefore, ackedBefore);
            if (!socket_)
                return;
            continue;
        }
        if (memorySent_ >= memory_.size())
            break;
        const Pending &p = memory_[memorySent_];
        const int rule = matcher_.match(p.text);
        if (int(flights_.size()) + (rule < 0 ? 1 : 2) > win)
            break;
        ++memorySent_;
        const QDate day = QDateTime::fromMSecsSinceEpoch(p.ms).date();
        const quint8 known = p.ackedBefore;
        // A refusal speaks of the send it answered, not of this one.
        memory_[memorySent_ - 1].ackedBefore &= KnownBit(false, false) | KnownBit(true, false);
        sendLine(SyslogLine{p.text, day, 0, p.ms}, rule, true, CapturePosition{}, p.sentBefore,
                 known);
        if (!socket_)
            return;
    }
}

bool SyslogForwarder::countResend(bool sentBefore, quint8 known, bool alarm)
{
    const bool confirmed = known & KnownBit(alarm, false);
    if (confirmed)
        ++status_.resentConfirmed;
    else if (sentBefore && !(known & KnownBit(alarm, true)))
        ++status_.resentUnconfirmed;
    return confirmed;
}

void SyslogForwarder::sendLine(const SyslogLine &line, int rule, bool memory,
                               const CapturePosition &after, bool sentBefore, quint8 ackedBefore)
{
    sendMessage(SyslogLineMessage(origin_, line), rule < 0, false, memory, after,
                countResend(sentBefore, ackedBefore, false));
    if (rule >= 0 && socket_)
        sendMessage(SyslogAlarmMessage(origin_, line, matcher_.rules()[rule]), true, true, memory,
                    after, countResend(sentBefore, ackedBefore, true));
    if (!memory) {
        ++flightLines_;
        if (cp_.sent < after) {
            cp_.sent = after;
            markCheckpoint();
        }
    }
}

void SyslogForwarder::sendMessage(const QByteArray &msg, bool lastOfLine, bool alarm, bool memory,
                                  const CapturePosition &after, bool again)
{
    Flight fl;
    fl.again = again;
    fl.lastOfLine = lastOfLine;
    fl.alarm = alarm;
    fl.memory = memory;
    fl.after = after;
    QByteArray bytes;
    if (settings_.transport == SyslogTransport::Tcp) {
        bytes = SyslogOctetFrame(msg);
    } else {
        fl.txnr = txnr_;
        txnr_ = RelpNextTxnr(txnr_);
        bytes = RelpEncode(fl.txnr, "syslog", msg);
    }
    queuedBytes_ += bytes.size();
    fl.endByte = queuedBytes_;
    flights_.push_back(fl);
    if (flights_.size() == 1)
        ackTimer_.start(timing_.ackTimeoutMs);
    socket_->write(bytes);
}

void SyslogForwarder::markCheckpoint()
{
    cpDirty_ = true;
    if (cpFlushQueued_)
        return;
    cpFlushQueued_ = true;
    // One store per turn of the event loop, however many answers it read.
    QMetaObject::invokeMethod(
        this,
        [this] {
            cpFlushQueued_ = false;
            storeCheckpoint();
        },
        Qt::QueuedConnection);
}

void SyslogForwarder::storeCheckpoint()
{
    if (!cpDirty_ || !cpFile_.isOpen())
        return;
    cpDirty_ = false;
    if (const QString err = cpFile_.store(cp_); !err.isEmpty() && err != lastLoggedReason_) {
        lastLoggedReason_ = err;
        log(QStringLiteral("Syslog: ") + err);
    }
}
