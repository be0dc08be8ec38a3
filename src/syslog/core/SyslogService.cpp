/*
 * Runs the forwarder on its own thread and passes settings, alarm rules and completed lines to it.
 * Settings and rules travel as queued calls, lines through a direct post(), and status comes back
 * by signal into a copy that the panel's texts are made from. Once stop() has run, the calls that
 * would reach the forwarder return without doing anything.
 */
#include "syslog/core/SyslogService.h"

#include <QCoreApplication>
#include <QEvent>

SyslogService::SyslogService(const Clock &clock, const QString &programFolder, QObject *parent)
    : QObject(parent), clock_(clock), forwarder_(new SyslogForwarder(clock, programFolder))
{
    thread_.setObjectName(QStringLiteral("syslog"));
    // An object with a parent cannot change threads, so the forwarder is created without one; the
    // finished signal below takes care of deleting it.
    forwarder_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, forwarder_, &QObject::deleteLater);
    // With this as the context object the lambda runs in the service's thread, so status_ needs no
    // lock.
    connect(forwarder_, &SyslogForwarder::statusChanged, this, [this](const SyslogStatus &s) {
        status_ = s;
        emit statusChanged();
    });
    connect(forwarder_, &SyslogForwarder::logLine, this, &SyslogService::logLine);
    thread_.start();
}

SyslogService::~SyslogService()
{
    stop();
}

void SyslogService::apply(const SyslogSettings &s, const QList<AlarmRule> &rules)
{
    if (stopped_)
        return;
    settings_ = s;
    // timing_ goes along with this call, so a value given to setTiming() takes effect at the next
    // apply().
    QMetaObject::invokeMethod(forwarder_, "configure", Qt::QueuedConnection,
                              Q_ARG(SyslogSettings, s), Q_ARG(QList<AlarmRule>, rules),
                              Q_ARG(SyslogTiming, timing_));
}

void SyslogService::setRules(const QList<AlarmRule> &rules)
{
    if (stopped_)
        return;
    QMetaObject::invokeMethod(forwarder_, "setRules", Qt::QueuedConnection,
                              Q_ARG(QList<AlarmRule>, rules));
}

void SyslogService::lineCompleted(const QByteArray &line, bool captured, qint64 arrivalMs,
                                  const QDate &captureDay, qint64 captureLine)
{
    if (!settings_.enabled || stopped_)
        return;
    // post() runs in the caller's thread, not the forwarder's. A line without a time of its own
    // gets the clock's reading now.
    forwarder_->post(line, arrivalMs >= 0 ? arrivalMs : clock_.msecsSinceEpoch(), captured,
                     captureDay, captureLine);
}

void SyslogService::stop()
{
    if (stopped_)
        return;
    // Set before the blocking call, which needs the thread's event loop to be running: a second
    // pass, as from the destructor after an explicit stop(), would wait for an answer that cannot
    // come.
    stopped_ = true;
    QMetaObject::invokeMethod(forwarder_, "shutdown", Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    // Its last report and status reach the console before the log closes.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

QString SyslogService::statusHint() const
{
    if (status_.state == SyslogStatus::State::Off)
        return QStringLiteral("Syslog forwarding is off (settings page, \"Syslog\")");
    QString h = QStringLiteral("Syslog to %1 over %2: %3 lines and %4 alarms %5, %6, %7 dropped")
                    .arg(status_.peer,
                         status_.writtenOnly ? QStringLiteral("plain TCP") : QStringLiteral("RELP"))
                    .arg(status_.lines)
                    .arg(status_.alarms)
                    .arg(status_.writtenOnly ? QStringLiteral("written (TCP cannot confirm "
                                                              "delivery)")
                                             : QStringLiteral("acknowledged"))
                    .arg(SyslogResentText(status_))
                    .arg(status_.dropped);
    if (status_.unanswered)
        h += QStringLiteral("; %1 messages awaiting the collector's %2")
                 .arg(status_.unanswered)
                 .arg(status_.writtenOnly ? QStringLiteral("system") : QStringLiteral("answer"));
    if (!status_.reason.isEmpty())
        h += QStringLiteral("; ") + status_.reason;
    return h;
}
