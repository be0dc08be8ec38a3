#include "terminal/core/LinkWatch.h"

#include <QFileInfo>

LinkWatch::LinkWatch(SerialLink &link, std::function<void(const QByteArray &)> log, QObject *parent)
    : QObject(parent), link_(link), log_(std::move(log))
{
    retry_.setInterval(RetryMs);
    connect(&retry_, &QTimer::timeout, this, &LinkWatch::retryTick);
    connect(&link_, &SerialLink::lost, this, &LinkWatch::onLost);
    connect(&link_, &SerialLink::writeFailed, this, &LinkWatch::onWriteFailed);
    connect(&link_, &SerialLink::written, this, [this] { writeFailing_ = false; });
}

QString LinkWatch::openFailureText(const QString &portName, SerialLink::OpenFailure kind,
                                   const QString &systemText)
{
    QString text = QStringLiteral("Cannot open the serial port %1: %2.").arg(portName, systemText);
    switch (kind) {
    case SerialLink::OpenFailure::Denied: {
        const QString group = QFileInfo(portName).group();
        text += QStringLiteral("\nThis user has no access to the device. Access is given by "
                               "membership in the group %1 (sudo usermod -aG %1 $USER, then log "
                               "in again).")
                    .arg(group.isEmpty() ? QStringLiteral("dialout") : group);
        break;
    }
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
    if (link_.open(portName, baud)) {
        reason_.clear();
        setState(State::Up);
        return;
    }
    reason_ = link_.openError();
    setState(State::Down);
    retry_.start();
    emit problem(openFailureText(portName, link_.openFailure(), reason_));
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
    if (!link_.open(portName_, baud_)) {
        const QString now = link_.openError();
        if (now != reason_) {
            reason_ = now;
            emit stateChanged();
        }
        return;
    }
    retry_.stop();
    if (state_ == State::Lost && log_)
        log_(QStringLiteral("Serial port %1 is back").arg(portName_).toUtf8());
    reason_.clear();
    downTold_ = false;
    writeFailing_ = false;
    setState(State::Up);
}

void LinkWatch::onLost(const QString &reason)
{
    if (state_ != State::Up)
        return;
    reason_ = reason.isEmpty() ? QStringLiteral("the device has gone") : reason;
    if (log_)
        log_(QStringLiteral("Serial port %1 lost: %2").arg(portName_, reason_).toUtf8());
    setState(State::Lost);
    retry_.start();
}

void LinkWatch::onWriteFailed(const QString &reason)
{
    if (writeFailing_)
        return;
    writeFailing_ = true;
    emit problem(QStringLiteral("Cannot write to the serial port %1: %2.").arg(portName_, reason));
}

bool LinkWatch::admit()
{
    if (link_.isOpen())
        return true;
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

QString LinkWatch::panelText() const
{
    const QString name = QFileInfo(portName_).fileName();
    switch (state_) {
    case State::Down:
        return name + QStringLiteral(" down");
    case State::Lost:
        return name + QStringLiteral(" lost");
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
    case State::Closed:
        break;
    }
    return portName_.isEmpty() ? QStringLiteral("No port selected") : portName_;
}

void LinkWatch::setState(State s)
{
    state_ = s;
    emit stateChanged();
}
