#pragma once
// Bytes the exchange has yet to put on the line, in order.
//
// The line takes them at its own pace (take()). A memory dump is queued as
// an abortable piece: ESC from the operator drops what of it has not yet
// gone out, after finishing the line in progress, so the screen never shows
// half a dump line. Long streams (the flood) come from a generator that is
// asked for the next block only when the line wants more.

#include <QByteArray>

#include <deque>
#include <functional>

class OutputQueue
{
public:
    // Returns the next block, or an empty array when the stream has ended.
    using Generator = std::function<QByteArray()>;

    void append(const QByteArray &bytes, bool abortable = false);
    void appendGenerator(Generator next);

    bool isEmpty() const { return m_pieces.empty(); }
    // Bytes queued, generators not counted.
    qsizetype queuedBytes() const;

    // Removes and returns at most max bytes from the front.
    QByteArray take(qsizetype max);

    // True while an abortable piece is still (partly) waiting.
    bool hasAbortable() const;

    // Drops the waiting part of every abortable piece, keeping the rest of a
    // line already begun. True when anything was dropped.
    bool abort();

private:
    struct Piece {
        QByteArray bytes;
        qsizetype pos = 0;
        bool abortable = false;
        Generator generator;
    };
    std::deque<Piece> m_pieces;
};
