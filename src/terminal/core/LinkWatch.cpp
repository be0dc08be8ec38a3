/*
 * Keeps one serial link open and reports its troubles to the operator and the log. start() leads
 * to Up, or to Down when the port cannot be opened; a loss from Up or Stalled leads to Lost, and
 * the retry timer works in Down and Lost. While the link is up, a second timer turns bytes that
 * stay unwritten into Stalled and back. setState() runs that timer and emits stateChanged, so
 * reason_ must be set before it is called. Frequent losses are folded into log summaries.
 */
#include "terminal/core/LinkWatch.h"

#include "terminal/core/CommPorts.h"

#include <QFileInfo>

LinkWatch::LinkWatch(SerialLink &link, std::function<void(const QByteArray &)> log, QObject *parent)
    : QObject(parent), link_(link), log_(std::move(log))
{
    retry_.setInterval(RetryMs);
    connect(&retry_, &QTimer::timeout, this, &LinkWatch::retryTick);
    connect(&link_, &SerialLink::lost, this, &LinkWatch::onLost);
    connect(&link_, &SerialLink::writeFailed, this, &LinkWatch::onWriteFailed);
    // The written signal restarts the stall time even if bytes still wait; it also ends a stall
    // and lets the next write failure be told again.
    connect(&link_, &SerialLink::written, this, [this] {
        writeFailing_ = false;
        drainedAtMs_ = clock_->monotonicMs();
        if (state_ == State::Stalled)
            setState(State::Up);
    });
    writeCheck_.setInterval(WriteCheckMs);
    connect(&writeCheck_, &QTimer::timeout, this, &LinkWatch::checkWrites);
    summaryTimer_.setSingleShot(true);
    summaryTimer_.setInterval(int(FlapWindowMs));
    connect(&summaryTimer_, &QTimer::timeout, this, &LinkWatch::checkSummary);
}

void LinkWatch::writeLog(const QString &line)
{
    if (log_)
        log_(line.toUtf8());
}

QString LinkWatch::openFailureText(const QString &portName, SerialLink::OpenFailure kind,
                                   const QString &systemText)
{
    QString text = QStringLiteral("Cannot open the serial port %1: %2.").arg(portName, systemText);
    switch (kind) {
    case SerialLink::OpenFailure::Denied:
        text += QLatin1Char('\n') + PortAccessAdvice(portName, ReadDeviceAccess(portName));
        break;
    case SerialLink::OpenFailure::Missing:
        text += QStringLiteral("\nThe device does not exist: is the adapter plugged in?");
        break;
    case SerialLink::OpenFailure::Busy:
        text += QStringLiteral("\nAnother program may be using the port.");
        break;
    case SerialLink::OpenFailure::None:
    case SerialLink::OpenFailure::Other:
        break;
    }
    text += QStringLiteral("\nThe console tries again every %1 seconds.").arg(RetryMs / 1000);
    return text;
}

void LinkWatch::start(const QString &portName, qint32 baud)
{
    retry_.stop();
    portName_ = portName;
    baud_ = baud;
    downTold_ = false;
    writeFailing_ = false;
    if (portName.isEmpty()) {
        link_.close();
        reason_ = QStringLiteral("no port selected");
        setState(State::Closed);
        return;
    }
    const QString untrusted = UntrustedPortReason(portName);
    if (untrusted.isEmpty() && link_.open(portName, baud)) {
        reason_.clear();
        setState(State::Up);
        return;
    }
    reason_ = untrusted.isEmpty() ? link_.openError() : untrusted;
    setState(State::Down);
    retry_.start();
    // An untrusted path is not passed to open(), so link_ has nothing to say about this attempt;
    // Other adds no advice to the text.
    emit problem(openFailureText(
        portName, untrusted.isEmpty() ? link_.openFailure() : SerialLink::OpenFailure::Other,
        reason_));
}

void LinkWatch::stop()
{
    retry_.stop();
    link_.close();
    reason_.clear();
    setState(State::Closed);
}

void LinkWatch::retryTick()
{
    if (state_ != State::Down && state_ != State::Lost) {
        retry_.stop();
        return;
    }
    // What stands at the path after a loss is looked at again: another
    // user's link may have taken the place of the user's own.
    const QString untrusted = UntrustedPortReason(portName_);
    if (!untrusted.isEmpty() || !link_.open(portName_, baud_)) {
        const QString now = untrusted.isEmpty() ? link_.openError() : untrusted;
        if (now != reason_) {
            reason_ = now;
            emit stateChanged();
            // A refused link is told in a box, not only in a hint.
            if (!untrusted.isEmpty())
                emit problem(openFailureText(portName_, SerialLink::OpenFailure::Other, untrusted));
        }
        return;
    }
    retry_.stop();
    // Must be read before setState() overwrites it. Only a line that was lost counts as back; an
    // opening after Down is neither logged nor counted as a flap.
    const bool wasLost = state_ == State::Lost;
    reason_.clear();
    downTold_ = false;
    writeFailing_ = false;
    setState(State::Up);
    if (wasLost)
        lineBack();
}

void LinkWatch::onLost(const QString &reason)
{
    if (state_ != State::Up && state_ != State::Stalled)
        return;
    reason_ = reason.isEmpty() ? QStringLiteral("the device went away") : reason;
    // Must run before setState(State::Lost). If it ends the flapping, the line below logs this
    // loss; with the state already Lost and no returns counted, checkSummary() would log it as
    // well and it would appear twice.
    checkSummary();
    if (!flapping_)
        writeLog(QStringLiteral("Serial port %1 lost: %2").arg(portName_, reason_));
    setState(State::Lost);
    retry_.start();
}

// Runs after a lost line reopens. Returns are logged singly until FlapPairs of them fall within
// FlapWindowMs. The one that reaches the limit is still logged, and flapCount_ then starts at 0,
// so the first summary does not count it again.
void LinkWatch::lineBack()
{
    const qint64 now = clock_->monotonicMs();
    if (flapping_) {
        ++flapCount_;
        checkSummary();
        return;
    }
    writeLog(QStringLiteral("Serial port %1 is back").arg(portName_));
    backTimes_.push_back(now);
    while (!backTimes_.empty() && now - backTimes_.front() >= FlapWindowMs)
        backTimes_.pop_front();
    if (int(backTimes_.size()) >= FlapPairs) {
        // From here on one line per period says how often it happened.
        flapping_ = true;
        flapCount_ = 0;
        // The wall time is for the summary's text, the monotonic time for measuring the window, so
        // setting the system clock neither stretches nor shortens it.
        flapSince_ = clock_->now();
        flapSinceMs_ = now;
        summaryTimer_.start();
    }
}

// Closes a summary window once its time is up; called by the timer, on a loss and on a return
// while flapping. With FlapPairs or more returns a new window opens, with fewer the single lines
// resume. If FlapPairs were 3, a window with 2 returns would write its summary and end the
// flapping.
void LinkWatch::checkSummary()
{
    if (!flapping_)
        return;
    const qint64 now = clock_->monotonicMs();
    if (now - flapSinceMs_ < FlapWindowMs)
        return;
    if (flapCount_ > 0)
        writeLog(QStringLiteral("Serial port %1 lost and back %2 times since %3%4")
                     .arg(portName_)
                     .arg(flapCount_)
                     .arg(flapSince_.toString(QStringLiteral("HH:mm")))
                     .arg(state_ == State::Lost ? QStringLiteral("; lost now") : QString()));
    if (flapCount_ < FlapPairs) {
        // Calm again: single lines from here on.
        flapping_ = false;
        backTimes_.clear();
        // A loss during flapping is kept out of the log. If returns were counted, the summary has
        // already said "lost now"; if none were, no summary was written, so the loss is logged
        // here.
        if (state_ == State::Lost && flapCount_ == 0)
            writeLog(QStringLiteral("Serial port %1 lost: %2").arg(portName_, reason_));
        return;
    }
    flapCount_ = 0;
    flapSince_ = clock_->now();
    flapSinceMs_ = now;
    summaryTimer_.start();
}

void LinkWatch::checkWrites()
{
    if (state_ != State::Up && state_ != State::Stalled)
        return;
    const qint64 now = clock_->monotonicMs();
    // An empty queue keeps moving the start of the stall time forward, so quiet time on the line
    // does not count towards a stall.
    if (link_.pendingBytes() == 0) {
        drainedAtMs_ = now;
        if (state_ == State::Stalled)
            setState(State::Up);
        return;
    }
    // Stalled is entered only from Up, so the box appears once per stall and not at each check.
    if (state_ == State::Up && now - drainedAtMs_ >= StallMs) {
        setState(State::Stalled);
        emit problem(QStringLiteral("The serial port %1 has not written anything for %2 seconds "
                                    "(%3 bytes wait): is the exchange holding the line with "
                                    "flow control, or is the adapter stuck?\nWhat is typed or "
                                    "sent waits until the line takes it.")
                         .arg(portName_)
                         .arg(StallMs / 1000)
                         .arg(link_.pendingBytes()));
    }
}

void LinkWatch::onWriteFailed(const QString &reason)
{
    if (writeFailing_)
        return;
    writeFailing_ = true;
    emit problem(QStringLiteral("Cannot write to the serial port %1: %2.").arg(portName_, reason));
}

// Tells a sender whether its bytes can go out. Each refused send gives a note, but the box comes
// once per outage: downTold_ is cleared by start() and by a successful retry.
bool LinkWatch::admit()
{
    if (link_.isOpen()) {
        // The stall time counts from the first byte that has to wait.
        if (link_.pendingBytes() == 0)
            drainedAtMs_ = clock_->monotonicMs();
        return true;
    }
    if (state_ == State::Closed) {
        emit note(QStringLiteral("Not sent: no port is open"));
        return false;
    }
    emit note(QStringLiteral("Not sent: the line is down"));
    if (!downTold_) {
        downTold_ = true;
        emit problem(QStringLiteral("The serial line to the exchange is down (%1: %2).\n"
                                    "Nothing typed or sent reaches the exchange until the line "
                                    "is back; the console reopens it by itself.")
                         .arg(portName_, reason_));
    }
    return false;
}

// Only the last part of the path is shown: /dev/ttyUSB0 in state Lost gives "ttyUSB0 lost".
QString LinkWatch::panelText() const
{
    const QString name = QFileInfo(portName_).fileName();
    switch (state_) {
    case State::Down:
        return name + QStringLiteral(" down");
    case State::Lost:
        return name + QStringLiteral(" lost");
    case State::Stalled:
        return name + QStringLiteral(" stalled");
    case State::Closed:
    case State::Up:
        break;
    }
    return name;
}

QString LinkWatch::panelHint() const
{
    switch (state_) {
    case State::Up:
        return portName_;
    case State::Down:
        return QStringLiteral("%1: cannot be opened (%2); retrying every %3 s")
            .arg(portName_, reason_)
            .arg(RetryMs / 1000);
    case State::Lost:
        return QStringLiteral("%1: lost (%2); retrying every %3 s")
            .arg(portName_, reason_)
            .arg(RetryMs / 1000);
    case State::Stalled:
        return QStringLiteral("%1: writes have not gone out for %2 s or more")
            .arg(portName_)
            .arg(StallMs / 1000);
    case State::Closed:
        break;
    }
    return portName_.isEmpty() ? QStringLiteral("No port selected") : portName_;
}

void LinkWatch::setState(State s)
{
    // A time left from before the line came up could make the first waiting bytes look stalled at
    // once, so the stall time starts afresh here.
    if (s == State::Up && state_ != State::Stalled)
        drainedAtMs_ = clock_->monotonicMs();
    state_ = s;
    if (s == State::Up || s == State::Stalled)
        writeCheck_.start();
    else
        writeCheck_.stop();
    emit stateChanged();
}
