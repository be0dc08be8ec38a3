#pragma once
// The syslog forwarder as the console sees it: started and stopped with the
// settings, told each completed line, read for the status panel. The
// forwarder itself runs on a thread of its own; nothing here waits for it
// but stop() at the end of the run, which lets it store its checkpoint.

#include "syslog/core/SyslogForwarder.h"

#include <QObject>
#include <QThread>

class SyslogService : public QObject
{
    Q_OBJECT
public:
    SyslogService(const Clock &clock, const QString &programFolder, QObject *parent = nullptr);
    ~SyslogService() override;

    void apply(const SyslogSettings &s, const QList<AlarmRule> &rules);
    void setRules(const QList<AlarmRule> &rules);
    void setTiming(const SyslogTiming &t) { timing_ = t; }
    const SyslogSettings &settings() const { return settings_; }

    // A completed line, as the receive path hands it on: whether it went to
    // the capture file decides whether the forwarder reads it from there;
    // arrivalMs is the clock reading the line was timed with (the one the
    // line-times record holds), -1: now. captureDay and captureLine (0-based)
    // say where the line went in the day's capture file, when that is known.
    void lineCompleted(const QByteArray &line, bool captured, qint64 arrivalMs = -1,
                       const QDate &captureDay = {}, qint64 captureLine = -1);

    // Ends the forwarder's thread after it stored its checkpoint.
    void stop();

    const SyslogStatus &status() const { return status_; }
    QString statusText() const { return SyslogStatusText(status_); }
    // The panel's hint: where to, over what, and the counts.
    QString statusHint() const;

signals:
    void statusChanged();
    void logLine(const QString &text);

private:
    const Clock &clock_;
    QThread thread_;
    SyslogForwarder *forwarder_;
    SyslogSettings settings_;
    SyslogTiming timing_;
    SyslogStatus status_;
    bool stopped_ = false;
};
