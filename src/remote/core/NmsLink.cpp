#include "remote/core/NmsLink.h"

#include "remote/core/KeepAlive.h"
#include "remote/core/RemoteAddress.h"

#include <QTcpSocket>

#include <linux/sockios.h>
#include <sys/ioctl.h>

namespace
{
// Segments are kept small so that proven bytes free their memory soon.
constexpr qint64 SegmentBytes = 64 * 1024;

// The output in a segment from wire offset `from` on, counted as output (a
// doubled 255 once) and appended to `out` when given. A doubled 255 of which
// only the first half lies before `from` counts whole: the host cannot have
// read it as the letter.
qint64 outputFrom(const QByteArray &wire, qint64 from, QByteArray *out = nullptr)
{
    if (!wire.contains(char(TelnetProtocol::IAC))) {
        if (out)
            *out += wire.mid(from);
        return qMax<qint64>(0, wire.size() - from);
    }
    qint64 count = 0;
    for (qint64 i = 0; i < wire.size(); ++i) {
        const bool doubled = static_cast<unsigned char>(wire[i]) == TelnetProtocol::IAC;
        if (i + (doubled ? 2 : 1) > from) {
            ++count;
            if (out)
                *out += wire[i];
        }
        if (doubled)
            ++i;
    }
    return count;
}
} // namespace

NmsLink::NmsLink(Settings settings, Clock &clock, Dialogs &dialogs, QObject *parent)
    : QObject(parent), settings_(std::move(settings)), clock_(clock), dialogs_(dialogs)
{
    proveTimer_.setInterval(ProveCheckMs);
    connect(&proveTimer_, &QTimer::timeout, this, &NmsLink::prove);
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
    configure();
    if (settings_.CBoxTrap())
        connectNow();
}

qint64 NmsLink::restart()
{
    closeConnection();
    if (!settings_.CBoxTrap())
        return 0;
    configure();
    connectNow();
    const qint64 n = trapBuf_.size();
    discardedOnSave_ += n;
    trapBuf_.clear();
    dropReported_ = false;
    return n;
}

void NmsLink::close()
{
    if (!TnCnx)
        return;
    pump();
    QTcpSocket *s = TnCnx;
    TnCnx = nullptr;
    proveTimer_.stop();
    s->disconnect(this);
    if (s->state() == QAbstractSocket::ConnectedState) {
        // What the socket holds goes to the system, which sends it ahead of
        // the close; the host's unread bytes are taken first, or the close
        // would be a reset that throws away what is still queued.
        s->flush();
        s->readAll();
        s->disconnectFromHost();
    }
    s->abort();
    delete s;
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
}

void NmsLink::PbxOutput(const QByteArray &chunk)
{
    if (!wantsOutput())
        return;
    if (established()) {
        if (trapBuf_.isEmpty() && handed_ - written_ < SendWindow) {
            send(chunk, false);
            if (!chunk.isEmpty())
                beforeHead_ = chunk.back();
        } else {
            trapBuf_ += chunk;
            pump();
            enforceCap();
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
    trapBuf_ += chunk;
    enforceCap();
}

void NmsLink::pump()
{
    while (established() && !trapBuf_.isEmpty()) {
        const qint64 room = SendWindow - (handed_ - written_);
        if (room <= 0)
            return;
        const qint64 n = qMin<qint64>(room, trapBuf_.size());
        beforeHead_ = trapBuf_.at(n - 1);
        send(trapBuf_.first(n), false);
        trapBuf_.remove(0, n);
    }
    if (trapBuf_.isEmpty() && established())
        dropReported_ = false;
}

void NmsLink::send(const QByteArray &output, bool control)
{
    if (output.isEmpty())
        return;
    const QByteArray bytes = control ? output : TelnetProtocol::escape(output);
    if (!sent_.empty() && !control && !sent_.back().control &&
        sent_.back().bytes.size() < SegmentBytes)
        sent_.back().bytes += bytes;
    else
        sent_.push_back(Segment{bytes, control});
    handed_ += bytes.size();
    if (!control)
        unprovenData_ += output.size();
    TnCnx->write(bytes);
}

void NmsLink::written(QTcpSocket *s, qint64 n)
{
    if (s != TnCnx)
        return;
    written_ += n;
    pump();
}

void NmsLink::prove()
{
    if (!established())
        return;
    const qint64 now = clock_.monotonicMs();
    lastProveMs_ = now;
    // The bytes the host's TCP has acknowledged: those the system took, less
    // those it still keeps for sending again. Where the system cannot say,
    // taken counts as acknowledged and the time alone decides.
    qint64 acked = written_;
    int unacked = 0;
    if (::ioctl(int(TnCnx->socketDescriptor()), SIOCOUTQ, &unacked) == 0)
        acked = written_ - unacked;
    const qint64 last = acks_.empty() ? proven_ : acks_.back().second;
    if (acked > last)
        acks_.emplace_back(now, acked);
    qint64 release = proven_;
    while (!acks_.empty() && now - acks_.front().first >= ProveMs) {
        release = acks_.front().second;
        acks_.pop_front();
    }
    if (release > proven_)
        releaseUpTo(release);
}

void NmsLink::releaseUpTo(qint64 offset)
{
    qint64 n = offset - proven_;
    proven_ = offset;
    while (n > 0 && !sent_.empty()) {
        Segment &front = sent_.front();
        const qint64 take = qMin(n, front.bytes.size() - sentFrontDone_);
        if (!front.control)
            unprovenData_ -= outputFrom(front.bytes, sentFrontDone_) -
                             outputFrom(front.bytes, sentFrontDone_ + take);
        sentFrontDone_ += take;
        n -= take;
        if (!front.control)
            lastProven_ = front.bytes.at(sentFrontDone_ - 1);
        if (sentFrontDone_ == front.bytes.size()) {
            sent_.pop_front();
            sentFrontDone_ = 0;
        }
    }
}

void NmsLink::ended(QTcpSocket *s)
{
    if (s != TnCnx)
        return;
    proveTimer_.stop();
    if (!sent_.empty()) {
        // Everything not proven goes back ahead of the held output, in
        // order; what the system had taken may have reached the host.
        QByteArray again;
        qint64 twice = 0;
        qint64 at = proven_ - sentFrontDone_; // stream offset of the first segment
        for (std::size_t i = 0; i < sent_.size(); ++i) {
            const Segment &seg = sent_[i];
            const qint64 from = i == 0 ? sentFrontDone_ : 0;
            if (!seg.control) {
                outputFrom(seg.bytes, from, &again);
                // The output the system had taken (up to written_) but the
                // host had not proven (from proven_ on).
                const qint64 taken = qMin(written_, at + seg.bytes.size()) - at;
                const qint64 start = qMax(at + from, proven_) - at;
                if (taken > start)
                    twice += outputFrom(seg.bytes, start) - outputFrom(seg.bytes, taken);
            }
            at += seg.bytes.size();
        }
        sent_.clear();
        trapBuf_.prepend(again);
        if (!again.isEmpty())
            beforeHead_ = lastProven_;
        if (twice > 0) {
            resentBytes_ += twice;
            emit report(QStringLiteral("NMS link: %1 bytes sent again after the connection to "
                                       "%2:%3 ended; they may arrive twice")
                            .arg(twice)
                            .arg(host_.toString())
                            .arg(port_));
        }
    }
    sentFrontDone_ = handed_ = written_ = proven_ = unprovenData_ = 0;
    acks_.clear();
    enforceCap();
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

void NmsLink::enforceCap()
{
    if (trapBuf_.size() <= TrapBufCap)
        return;
    // Whole lines go, the oldest first; the line whose start has gone out
    // already is kept, so the host never gets the head of one line glued to
    // another. Only a backlog without any line end loses its oldest bytes.
    const qint64 excess = trapBuf_.size() - (TrapBufCap - TrapBufSlack);
    qint64 from = 0;
    if (beforeHead_ != '\n') {
        const qsizetype end = trapBuf_.indexOf('\n');
        from = end >= 0 ? end + 1 : 0;
    }
    qsizetype lf = trapBuf_.indexOf('\n', from + excess - 1);
    if (lf < 0)
        lf = trapBuf_.lastIndexOf('\n'); // less than asked for, but whole lines
    qint64 cut, lines;
    if (lf >= from) {
        cut = lf + 1 - from;
        lines = trapBuf_.sliced(from, cut).count('\n');
    } else {
        // No whole line to drop: a degenerate stream without line ends.
        cut = qMin<qint64>(excess, trapBuf_.size() - from);
        lines = 1;
    }
    trapBuf_.remove(from, cut);
    droppedBytes_ += cut;
    droppedLines_ += lines;
    if (!dropReported_) {
        dropReported_ = true;
        const QString text =
            QStringLiteral("The NMS host cannot take the PBX output: the %1 oldest held lines "
                           "were dropped to keep the backlog within %2 MiB.")
                .arg(lines)
                .arg(TrapBufCap >> 20);
        // Never from inside the receive path: the box waits for the loop.
        QTimer::singleShot(0, this, [this, text] { dialogs_.warning(text); });
    }
}
