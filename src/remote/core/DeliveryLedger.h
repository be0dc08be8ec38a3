#pragma once
// The NMS link's account of one connection: what was handed to the socket,
// what the system took (written), what the host's TCP acknowledged, and what
// is proven delivered. It touches no socket and reads no clock: the link
// tells it the acknowledged offset, the host's receive window and the time.
//
// Offsets count wire bytes from the connection's first byte. The output
// goes out with each 255 doubled; every count of output takes a doubled 255
// once, and a 255 of which only the first wire half lies on one side of an
// offset belongs to the other side whole (the host cannot have read it as
// the letter).
//
// Acknowledged is not read: the host's kernel acknowledges what its receive
// queue takes, and a host program that stopped reading loses that queue when
// it resets or dies. So bytes are proven only once the host has gone on
// reading for ProveMs past them. The host reads while its TCP acknowledges
// more and its window is open and no narrower than half its widest (a
// receiver updates its window only once it would double, so a reading
// host's may stand that far below); it is stalled while its window is
// closed, or when nothing was acknowledged for StallMs while bytes wait.
// Proving time runs only when the host takes more, by the time since it last
// took any (at most StallMs), so an idle line proves little, and a stall
// followed by a reset gives back everything the stall left unproven. Nothing
// is proven beyond what the window says the host has read. A slow reader,
// whose window stays narrow while it reads, proves what it acknowledged
// twice its widest window before, once ProveMs have passed.
//
// Where a loss still cannot be ruled out when a connection ends (proven
// bytes that the window's narrowing, however small, says may still have been
// unread), their size on the wire is counted as possibly lost. Output the
// system had taken and the host had not proven may reach it twice; that is
// counted too. The line in flight goes back whole: the proven start of an
// unfinished line is kept (up to LineTailCap bytes) and sent again with the
// rest, counted as twice.

#include <QByteArray>
#include <deque>

class DeliveryLedger
{
public:
    static constexpr qint64 ProveMs = 30000;
    static constexpr qint64 StallMs = 3000;
    static constexpr qint64 LineTailCap = 64 * 1024;

    struct GiveBack {
        QByteArray output;       // to send again, oldest first, 255 single
        qint64 twice = 0;        // output of it the host may have had already
        qint64 lineStart = 0;    // of which the proven start of the line in flight
        qint64 possiblyLost = 0; // proven output the host may never have read
        char beforeHead = '\n';  // output byte before `output`
    };

    // Output (or, with control set, our own telnet answer, never sent again)
    // handed to the socket; returns the wire bytes.
    QByteArray hand(const QByteArray &bytes, bool control);
    // The system took n more bytes.
    void written(qint64 n);
    // What the host's TCP has acknowledged, as a wire offset; `window` is
    // its advertised receive window in bytes, -1 when the system cannot say.
    void observe(qint64 nowMs, qint64 acked, qint64 window);
    // The connection ended: everything not proven, and the proven start of
    // the line in flight, in order. The ledger starts afresh.
    GiveBack giveBack();
    // As giveBack(), but what the host acknowledged counts as delivered when
    // it is reading (the console closes and cannot wait the proving time).
    GiveBack handOver();
    // What giveBack() would return, the ledger left as it is (to keep on
    // disk while the connection lasts).
    GiveBack pending() const;

    qint64 handedBytes() const { return handed_; }
    qint64 writtenBytes() const { return written_; }
    qint64 ackedBytes() const { return acked_; }
    qint64 provenBytes() const { return proven_; }
    // Wire bytes handed and not yet taken by the system.
    qint64 inSocket() const { return handed_ - written_; }
    // Output not proven yet (a 255 once).
    qint64 unprovenOutput() const { return unprovenOutput_; }
    bool stalled() const { return stalled_; }
    // Everything handed was acknowledged and the window is wide open again:
    // the host's program has read it all.
    bool settled() const { return acked_ == handed_ && unread() == 0; }
    // What the host's window says its program has not read yet: how much
    // narrower it is than the widest seen, unless within 1/WindowWobble.
    qint64 unread() const;
    static constexpr qint64 WindowWobble = 2;
    // Milliseconds the host has been seen reading on this connection.
    qint64 readingMs() const { return readingMs_; }
    char lastProven() const { return lastProven_; }

private:
    struct Segment {
        QByteArray bytes; // as on the wire
        bool control = false;
    };
    void releaseUpTo(qint64 offset);
    GiveBack giveBackFrom(qint64 from);
    void resetCounts();

    std::deque<Segment> sent_;
    qint64 frontDone_ = 0; // bytes of the first segment already proven
    qint64 handed_ = 0, written_ = 0, acked_ = 0, proven_ = 0;
    qint64 unprovenOutput_ = 0;
    // (reading time when acknowledged, offset), waiting for ProveMs.
    struct Ack {
        qint64 readingMs, atMs, offset;
    };
    std::deque<Ack> acks_;
    qint64 readingMs_ = 0;
    qint64 lastObserveMs_ = -1;
    qint64 lastAckMs_ = 0;
    qint64 maxWindow_ = 0, window_ = -1;
    bool stalled_ = false;
    char lastProven_ = '\n';
    QByteArray lineTail_; // proven output since the last LF
};
