#pragma once
// The NMS link's held output (TrapBuf): what the exchange printed that has
// not gone to a connection yet, oldest first.
//
// It holds at most Cap bytes (over two hours at the line's full rate); past
// it whole lines are dropped, the oldest first but never the line whose
// start has gone out already (the byte before the head is then not a line
// end), and counted. Dropping stops Slack below the cap, so the cut is not
// repeated for every chunk.
//
// What is not proven delivered is kept in a file (at the end of a session,
// and while a backlog lasts) and read back at the next start, ahead of
// anything new, so neither a restart nor a crash loses it. The file says how
// much of it the host may have had already; it stays until the link has
// proven its bytes or written it anew.

#include <QByteArray>
#include <QString>

class TrapBuffer
{
public:
    static constexpr qint64 Cap = qint64(32) << 20;
    static constexpr qint64 Slack = qint64(2) << 20;

    explicit TrapBuffer(qint64 cap = Cap, qint64 slack = Slack) : cap_(cap), slack_(slack) {}

    const QByteArray &bytes() const { return buf_; }
    qint64 size() const { return buf_.size(); }
    bool isEmpty() const { return buf_.isEmpty(); }

    // New output at the tail. Returns the lines dropped at the cap.
    qint64 append(const QByteArray &output);
    // The first n bytes, taken off the head to go out.
    QByteArray take(qint64 n);
    // Output a connection gave back goes ahead of the head, in order;
    // `before` is the output byte that preceded it on the wire.
    qint64 giveBack(const QByteArray &output, char before);
    // Everything is dropped (a fresh start); returns the byte count.
    qint64 clear();

    // The output byte before the head: other than LF, the head continues a
    // line whose start has gone out.
    char beforeHead() const { return beforeHead_; }
    qint64 droppedLines() const { return droppedLines_; }
    qint64 droppedBytes() const { return droppedBytes_; }

    // `bytes` (of which the first `twice` may have reached the host
    // already) is written to `path`, replacing it; with nothing to keep the
    // file is removed. Returns an error text, empty on success.
    static QString save(const QString &path, const QByteArray &bytes, qint64 twice = 0);
    QString save(const QString &path) const { return save(path, buf_); }
    // What `path` holds is put ahead of the held output; the file stays
    // until it is written anew. Returns the bytes read; `twice` is set to
    // how many of them may have reached the host already, `error` on failure.
    qint64 load(const QString &path, QString *error, qint64 *twice = nullptr);

private:
    qint64 enforceCap();

    qint64 cap_, slack_;
    QByteArray buf_;
    char beforeHead_ = '\n';
    qint64 droppedLines_ = 0;
    qint64 droppedBytes_ = 0;
};
