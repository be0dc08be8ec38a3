#include "remote/core/DeliveryLedger.h"

#include "telnet/core/TelnetProtocol.h"

namespace
{
// Segments are kept small so that proven bytes free their memory soon.
constexpr qint64 SegmentBytes = 64 * 1024;

// The letters of `wire` whose last wire byte lies at or after `from`, counted
// (a doubled 255 once) and appended to `out` when given.
qint64 outputFrom(const QByteArray &wire, qint64 from, QByteArray *out = nullptr)
{
    if (!wire.contains(char(TelnetProtocol::IAC))) {
        from = qBound<qint64>(0, from, wire.size());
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

// The letters whose last wire byte lies in [from, to).
qint64 outputIn(const QByteArray &wire, qint64 from, qint64 to, QByteArray *out = nullptr)
{
    if (to <= from)
        return 0;
    const qint64 n = outputFrom(wire, from) - outputFrom(wire, to);
    if (out) {
        QByteArray all;
        outputFrom(wire, from, &all);
        *out += all.first(n);
    }
    return n;
}
} // namespace

QByteArray DeliveryLedger::hand(const QByteArray &output, bool control)
{
    if (output.isEmpty())
        return {};
    const QByteArray bytes = control ? output : TelnetProtocol::escape(output);
    if (!sent_.empty() && !control && !sent_.back().control &&
        sent_.back().bytes.size() < SegmentBytes)
        sent_.back().bytes += bytes;
    else
        sent_.push_back(Segment{bytes, control});
    handed_ += bytes.size();
    if (!control)
        unprovenOutput_ += output.size();
    return bytes;
}

void DeliveryLedger::written(qint64 n)
{
    written_ = qMin(handed_, written_ + n);
}

void DeliveryLedger::observe(qint64 now, qint64 acked, qint64 window)
{
    if (lastObserveMs_ < 0)
        lastObserveMs_ = lastAckMs_ = now;
    acked = qBound(acked_, acked, written_);
    const bool progressed = acked > acked_;
    if (window >= 0) {
        window_ = window;
        maxWindow_ = qMax(maxWindow_, window);
    }
    // A window smaller than the widest seen holds bytes the host's program
    // has not read yet: it is open, but proves nothing.
    const bool windowOpen = window != 0;
    const bool allRead = unread() == 0;
    // Only a host that took more while its window was open was reading
    // since it last took any; a gap longer than StallMs was a stall or an
    // idle line, and counts as no more than StallMs.
    if (progressed && windowOpen && allRead)
        readingMs_ += qMin(now - lastAckMs_, StallMs);
    if (progressed) {
        acked_ = acked;
        lastAckMs_ = now;
    }
    stalled_ = !windowOpen || (acked_ < written_ && now - lastAckMs_ >= StallMs);
    lastObserveMs_ = now;
    if (progressed)
        acks_.push_back(Ack{readingMs_, now, acked_});

    // Never beyond what the window says the host's program has read.
    const qint64 read = acked_ - unread();
    // A slow reader's queue stays full and its window narrow, yet it reads:
    // what it has acknowledged twice its widest window beyond has left its
    // queue for certain, and counts as read for the proving time since.
    const qint64 surelyRead = window_ > 0 && maxWindow_ > 0 ? acked_ - 2 * maxWindow_ : -1;
    while (!acks_.empty()) {
        const Ack &a = acks_.front();
        if (readingMs_ - a.readingMs < ProveMs && (a.offset > surelyRead || now - a.atMs < ProveMs))
            break;
        if (a.offset > qMax(read, surelyRead)) {
            releaseUpTo(qMax(read, surelyRead));
            break;
        }
        releaseUpTo(a.offset);
        acks_.pop_front();
    }
}

void DeliveryLedger::releaseUpTo(qint64 offset)
{
    qint64 n = offset - proven_;
    if (n <= 0)
        return;
    proven_ = offset;
    while (n > 0 && !sent_.empty()) {
        Segment &front = sent_.front();
        const qint64 take = qMin(n, front.bytes.size() - frontDone_);
        if (!front.control) {
            QByteArray out;
            unprovenOutput_ -= outputIn(front.bytes, frontDone_, frontDone_ + take, &out);
            if (!out.isEmpty()) {
                lastProven_ = out.back();
                const qsizetype lf = out.lastIndexOf('\n');
                if (lf >= 0)
                    lineTail_ = out.mid(lf + 1);
                else
                    lineTail_ += out;
                // A line this long is no record: it is not kept whole.
                if (lineTail_.size() > LineTailCap)
                    lineTail_.clear();
            }
        }
        frontDone_ += take;
        n -= take;
        if (frontDone_ == front.bytes.size()) {
            sent_.pop_front();
            frontDone_ = 0;
        }
    }
}

DeliveryLedger::GiveBack DeliveryLedger::pending() const
{
    DeliveryLedger copy = *this;
    return copy.giveBack();
}

DeliveryLedger::GiveBack DeliveryLedger::giveBackFrom(qint64 from)
{
    releaseUpTo(from);
    GiveBack g;
    g.output = lineTail_;
    g.twice = g.lineStart = lineTail_.size();
    g.beforeHead = lineTail_.isEmpty() ? lastProven_ : '\n';
    // Proven bytes that may still have been in the host's queue: counted by
    // the window's full narrowing, however little.
    const qint64 shrink = window_ >= 0 ? maxWindow_ - window_ : 0;
    g.possiblyLost = qMax<qint64>(0, proven_ - qMax<qint64>(0, acked_ - shrink));
    qint64 at = proven_ - frontDone_; // wire offset of the first segment
    for (std::size_t i = 0; i < sent_.size(); ++i) {
        const Segment &seg = sent_[i];
        const qint64 start = i == 0 ? frontDone_ : 0;
        if (!seg.control) {
            outputFrom(seg.bytes, start, &g.output);
            // Taken by the system (before written_), not proven.
            g.twice += outputIn(seg.bytes, start, qMin(written_, at + seg.bytes.size()) - at);
        }
        at += seg.bytes.size();
    }
    resetCounts();
    return g;
}

DeliveryLedger::GiveBack DeliveryLedger::giveBack()
{
    return giveBackFrom(proven_);
}

DeliveryLedger::GiveBack DeliveryLedger::handOver()
{
    const qint64 read = qMax(proven_, acked_ - unread());
    GiveBack g = giveBackFrom(stalled_ ? proven_ : read);
    // The host is alive and the connection ends in order: its program goes
    // on reading its queue.
    g.possiblyLost = 0;
    return g;
}

qint64 DeliveryLedger::unread() const
{
    // The window a reading host offers may stand well below its widest: a
    // receiver updates it only once it would double. Narrower than half
    // its widest, the difference is what the host's program has not read.
    const qint64 shrink = window_ >= 0 ? maxWindow_ - window_ : 0;
    return shrink > maxWindow_ / WindowWobble ? shrink : 0;
}

void DeliveryLedger::resetCounts()
{
    sent_.clear();
    acks_.clear();
    frontDone_ = handed_ = written_ = acked_ = proven_ = unprovenOutput_ = 0;
    readingMs_ = 0;
    lastObserveMs_ = -1;
    lastAckMs_ = 0;
    maxWindow_ = 0;
    window_ = -1;
    stalled_ = false;
    lastProven_ = '\n';
    lineTail_.clear();
}
