#pragma once
// The hold ("View Capture") has a bound.
//
// While the operator reads back, every chunk waits in the capture buffer and
// nothing reaches the capture file: an operator who scrolls up and leaves
// for lunch would leave hours of output in memory only, lost on a crash or a
// power cut. Once MaxBytes are held, or the hold has lasted MaxMs, the hold
// ends by itself: the buffer is replayed exactly as when the operator
// scrolls back down, and ended() says why for the status bar.
//
// check() runs after every received chunk and on a timer (CheckEveryMs), so
// the time bound also holds when the exchange is quiet.

#include "common/core/Clock.h"
#include "terminal/core/ReceivePath.h"

#include <QObject>
#include <QTimer>

class HoldBound : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype MaxBytes = 1 << 20;
    static constexpr qint64 MaxMs = 10 * 60 * 1000;
    static constexpr int CheckEveryMs = 5000;

    HoldBound(ReceivePath &rx, const Clock &clock, QObject *parent = nullptr);

    // Ends the hold if it has passed either bound.
    void check();

signals:
    // The hold was ended by the bound; the text says which.
    void ended(const QString &why);

private:
    ReceivePath &rx_;
    const Clock &clock_;
    QTimer timer_;
    qint64 heldSinceMs_ = 0;
};
