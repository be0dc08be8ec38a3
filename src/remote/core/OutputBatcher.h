#pragma once
// The exchange's output on its way to the remote user and the NMS link.
//
// A read from a quiet line is handed on the moment it ends. While reads
// follow each other closely (a flood), their bytes are gathered and handed on
// together: at most once per interval, or whenever 64 KiB have gathered, so a
// flood costs a few hundred socket writes instead of one per read, and the
// extra delay is never more than the interval. Bytes keep their order and
// none is dropped here; what is done with them (the switches, the user's
// login, the NMS backlog) is decided when they are handed on.

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <functional>

class OutputBatcher : public QObject
{
    Q_OBJECT
public:
    static constexpr int IntervalMs = 10;
    static constexpr qsizetype MaxBytes = 64 * 1024;

    explicit OutputBatcher(std::function<void(const QByteArray &)> handOn,
                           QObject *parent = nullptr);

    // A chunk of the current read.
    void add(const QByteArray &chunk);
    // The read is over: handed on now, unless the last hand-over was less
    // than the interval ago (then the interval's end takes it).
    void readEnded();
    // Hands on whatever has gathered, now (before closing, for one).
    void flush();

    qsizetype pendingBytes() const { return pending_.size(); }
    // An interval is running: a read ending now waits for its end.
    bool inInterval() const { return interval_.isActive(); }

private:
    void intervalEnded();

    std::function<void(const QByteArray &)> handOn_;
    QByteArray pending_;
    QTimer interval_; // runs for an interval after each hand-over
};
