/*
 * Times each hold from the holdChanged signal and lets the timer run only while one lasts. The
 * monotonic clock keeps a change of the system time from shortening or stretching the bound.
 */
#include "terminal/core/HoldBound.h"

HoldBound::HoldBound(ReceivePath &rx, const Clock &clock, QObject *parent)
    : QObject(parent), rx_(rx), clock_(clock)
{
    timer_.setInterval(CheckEveryMs);
    connect(&timer_, &QTimer::timeout, this, &HoldBound::check);
    connect(&rx_, &ReceivePath::holdChanged, this, [this](bool held) {
        if (held) {
            heldSinceMs_ = clock_.monotonicMs();
            timer_.start();
        } else {
            timer_.stop();
        }
    });
}

void HoldBound::check()
{
    // Outside a hold heldSinceMs_ is stale, so the time test below would mean nothing.
    if (!rx_.captureView())
        return;
    QString why;
    if (rx_.captureBuffer().size() >= MaxBytes)
        why = QStringLiteral("Hold ended: %1 KiB of output were waiting for the capture file")
                  .arg(rx_.captureBuffer().size() / 1024);
    else if (clock_.monotonicMs() - heldSinceMs_ >= MaxMs)
        why = QStringLiteral("Hold ended after %1 minutes, so the capture file stays current")
                  .arg(MaxMs / 60000);
    else
        return;
    rx_.CaptureClick();
    emit ended(why);
}
