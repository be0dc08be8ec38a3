#include "remote/core/NmsLink.h"

#include "remote/core/RemoteAddress.h"

#include <QTcpSocket>
#include <QTimer>

namespace
{
// Segments are kept small so that written bytes free their memory soon.
constexpr qint64 SegmentBytes = 64 * 1024;

// The output not yet delivered from a segment of which `from` wire bytes
// were written, counted as output (a doubled 255 once) and appended to
// `out` when given. A doubled 255 of which only the first half went out is
// not delivered: it goes back whole.
qint64 unwritten(const QByteArray &wire, qint64 from, QByteArray *out = nullptr)
{
    if (!wire.contains(char(TelnetProtocol::IAC))) {
        if (out)
            *out += wire.mid(from);
        return wire.size() - from;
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

void NmsLink::start()
{
    trapBuf_.clear();
    if (!settings_.CBoxTrap())
        return;
    configure();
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

void NmsLink::configure()
{
    // A host or port text that names none leaves the one in force.
    if (auto a = ParseIPv4Address(settings_.EipTrap()))
        host_ = *a;
    if (auto p = ParsePort(settings_.EportTrap()))
        port_ = *p;
}

void NmsLink::closeConnection()
{
    if (!TnCnx)
        return;
    QTcpSocket *s = TnCnx;
    // What the socket had not written yet goes back to TrapBuf.
    dropped(s);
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
    connect(s, &QTcpSocket::bytesWritten, this, [this, s](qint64 n) { written(s, n); });
    connect(s, &QTcpSocket::readyRead, this, [this, s] { hostData(s); });
    connect(s, &QTcpSocket::disconnected, this, [this, s] { dropped(s); });
    connect(s, &QTcpSocket::errorOccurred, this, [this, s] {
        if (s->state() == QAbstractSocket::UnconnectedState)
            dropped(s);
    });
    lastTryMs_ = clock_.msecsSinceEpoch();
    ++attempts_;
    emit attemptStarted();
    s->connectToHost(host_, port_);
}

void NmsLink::PbxOutput(const QByteArray &chunk)
{
    if (!wantsOutput())
        return;
    if (established()) {
        if (trapBuf_.isEmpty() && inFlightTotal_ < SendWindow) {
            write(chunk, false);
        } else {
            trapBuf_ += chunk;
            pump();
            enforceCap();
        }
        return;
    }
    const qint64 now = clock_.msecsSinceEpoch();
    if (lastTryMs_ == 0 || qAbs(now - lastTryMs_) / 1000 > RetryAfterSecs)
        connectNow();
    trapBuf_ += chunk;
    enforceCap();
}

void NmsLink::pump()
{
    while (established() && !trapBuf_.isEmpty()) {
        const qint64 room = SendWindow - inFlightTotal_;
        if (room <= 0)
            return;
        const qint64 n = qMin<qint64>(room, trapBuf_.size());
        write(trapBuf_.first(n), false);
        trapBuf_.remove(0, n);
    }
    if (trapBuf_.isEmpty() && established())
        dropReported_ = false;
}

void NmsLink::write(const QByteArray &output, bool control)
{
    if (output.isEmpty())
        return;
    const QByteArray bytes = control ? output : TelnetProtocol::escape(output);
    // The front segment is being written; new bytes join a later one.
    if (inFlight_.size() > 1 && !control && !inFlight_.back().control &&
        inFlight_.back().bytes.size() < SegmentBytes)
        inFlight_.back().bytes += bytes;
    else
        inFlight_.push_back(Segment{bytes, control});
    inFlightTotal_ += bytes.size();
    if (!control)
        inFlightData_ += output.size();
    TnCnx->write(bytes);
}

void NmsLink::written(QTcpSocket *s, qint64 n)
{
    if (s != TnCnx)
        return;
    while (n > 0 && !inFlight_.empty()) {
        Segment &front = inFlight_.front();
        const qint64 left = front.bytes.size() - inFlightFront_;
        const qint64 take = qMin(n, left);
        if (!front.control)
            inFlightData_ -= unwritten(front.bytes, inFlightFront_) -
                             unwritten(front.bytes, inFlightFront_ + take);
        inFlightFront_ += take;
        inFlightTotal_ -= take;
        n -= take;
        if (inFlightFront_ == front.bytes.size()) {
            inFlight_.pop_front();
            inFlightFront_ = 0;
        }
    }
    pump();
}

void NmsLink::dropped(QTcpSocket *s)
{
    if (s != TnCnx || inFlight_.empty())
        return;
    QByteArray unsent;
    for (std::size_t i = 0; i < inFlight_.size(); ++i) {
        const Segment &seg = inFlight_[i];
        if (seg.control)
            continue;
        unwritten(seg.bytes, i == 0 ? inFlightFront_ : 0, &unsent);
    }
    inFlight_.clear();
    inFlightFront_ = inFlightTotal_ = inFlightData_ = 0;
    trapBuf_.prepend(unsent);
    enforceCap();
}

void NmsLink::hostData(QTcpSocket *s)
{
    if (s != TnCnx)
        return;
    QByteArray ignored, answer;
    telnet_.receive(s->readAll(), ignored, answer);
    if (!answer.isEmpty() && established())
        write(answer, true);
}

void NmsLink::enforceCap()
{
    if (trapBuf_.size() <= TrapBufCap)
        return;
    // The oldest whole lines go; a backlog without any line end loses its
    // oldest bytes instead.
    const qint64 excess = trapBuf_.size() - (TrapBufCap - TrapBufSlack);
    const qsizetype lf = trapBuf_.indexOf('\n', excess - 1);
    const qint64 cut = lf >= 0 ? lf + 1 : excess;
    const qint64 lines = lf >= 0 ? trapBuf_.first(cut).count('\n') : 1;
    trapBuf_.remove(0, cut);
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
