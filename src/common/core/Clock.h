#pragma once
// The console asks one clock for the date and time, and for how much time has
// passed. The date and time (now(), msecsSinceEpoch()) name capture and log
// files and stamp log lines; durations (the NMS retry rhythm, the password
// time-out, the lockout, the hold bound, stall rules) read monotonicMs(),
// which a wall clock stepped backwards or forwards by the system does not
// move. Tests set both by hand.

#include <QDateTime>
#include <QElapsedTimer>

class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
    // Milliseconds since the epoch. Cheap where now() is not (no time-zone
    // work), for checks made on every received chunk.
    virtual qint64 msecsSinceEpoch() const { return now().toMSecsSinceEpoch(); }
    // Milliseconds from an arbitrary start; never goes backwards.
    virtual qint64 monotonicMs() const = 0;
};

class SystemClock : public Clock
{
public:
    SystemClock() { started_.start(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 msecsSinceEpoch() const override { return QDateTime::currentMSecsSinceEpoch(); }
    // Starts at one day, so "long ago" (0) is always more than a day back.
    qint64 monotonicMs() const override { return started_.elapsed() + 86400000; }

private:
    QElapsedTimer started_;
};

// A clock that stands still until told otherwise. Moving it forward moves
// both readings; set() to an earlier time steps the wall clock back alone,
// as a system clock correction would.
class ManualClock : public Clock
{
public:
    explicit ManualClock(QDateTime t = QDateTime(QDate(2007, 3, 5), QTime(12, 0))) : t_(t) {}
    QDateTime now() const override { return t_; }
    qint64 monotonicMs() const override { return mono_; }
    void set(const QDateTime &t)
    {
        mono_ += qMax<qint64>(0, t_.msecsTo(t));
        t_ = t;
    }
    void advanceSecs(qint64 s) { advanceMs(s * 1000); }
    void advanceMs(qint64 ms)
    {
        t_ = t_.addMSecs(ms);
        mono_ += ms;
    }

private:
    QDateTime t_;
    qint64 mono_ = 86400000;
};
