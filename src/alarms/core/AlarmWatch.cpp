/*
 * Takes a completed line through the matcher and, on a match, updates the paint severities,
 * today's list, the journal and the count, then emits the signals and last decides on a desktop
 * notice. A notice leaves through post, either at once from notice or later from flushNotice when
 * the single-shot timer runs out. These share lastNoticeMs_, heldBack_ and newestHeld_, which hold
 * the interval and what waits in it.
 */
#include "alarms/core/AlarmWatch.h"

#include "alarms/core/AlarmJournal.h"
#include "common/core/Cp1251.h"

AlarmWatch::AlarmWatch(const Clock &clock, QObject *parent) : QObject(parent), clock_(clock)
{
    noticeTimer_.setSingleShot(true);
    connect(&noticeTimer_, &QTimer::timeout, this, &AlarmWatch::flushNotice);
}

void AlarmWatch::setRules(const QList<AlarmRule> &rules)
{
    matcher_.setRules(rules);
}

void AlarmWatch::lineCompleted(const QByteArray &line, quint64 screenLine)
{
    const int rule = matcher_.match(line);
    // Asked before the return for no match, since a rule can be switched off on a line that
    // matches nothing.
    if (matcher_.takeSwitchedOffNews()) {
        QStringList nums;
        for (int r : matcher_.switchedOff())
            nums << QString::number(r + 1);
        emit problem(QStringLiteral("Alarm rule %1 took too long to match a line and is switched "
                                    "off until the rules are saved again.")
                         .arg(nums.join(QStringLiteral(", "))));
    }
    if (rule < 0)
        return;
    const AlarmRule &r = matcher_.rules()[rule];
    AlarmEntry e{clock_.now(), r.severity, line, screenLine};

    if (screenBase) {
        const quint64 base = screenBase();
        for (auto it = screenSeverity_.begin(); it != screenSeverity_.end();)
            it = it.key() < base ? screenSeverity_.erase(it) : std::next(it);
    }
    screenSeverity_.insert(screenLine, int(r.severity));

    // The list is cleared by the first alarm of a new day, so until then it still holds the old
    // day's entries.
    if (e.time.date() != todayDate_) {
        todayDate_ = e.time.date();
        today_.clear();
    }
    if (today_.size() >= MaxTodayEntries)
        today_.removeFirst();
    today_ << e;

    if (!programFolder_.isEmpty()) {
        const QString err = AppendAlarmJournal(programFolder_, e.time.date(),
                                               AlarmJournalRecord{e.time.time(), e.severity, line});
        // The same failure in a row is told once; a success in between clears the memory, so it is
        // told again.
        if (!err.isEmpty() && err != lastJournalError_)
            emit problem(err);
        lastJournalError_ = err;
    }

    // A smaller value is more severe. At count 0 the old worst_ no longer matters and is
    // overwritten.
    if (unacknowledged_ == 0 || r.severity < worst_)
        worst_ = r.severity;
    ++unacknowledged_;
    emit alarmRaised(e);
    emit stateChanged();

    if (r.notify && !(windowActive && windowActive()))
        notice(e);
}

void AlarmWatch::acknowledgeAll()
{
    unacknowledged_ = 0;
    worst_ = AlarmSeverity::Warning;
    heldBack_ = 0;
    noticeTimer_.stop();
    emit stateChanged();
}

void AlarmWatch::notice(const AlarmEntry &e)
{
    const qint64 now = clock_.msecsSinceEpoch();
    const qint64 due = lastNoticeMs_ + NoticeIntervalSecs * 1000;
    // With a notice at 100000 ms, an alarm at 104000 waits and starts the timer for 6000 ms.
    // Further ones only replace newestHeld_.
    if (!noticed_ || now >= due) {
        post(e, heldBack_);
        return;
    }
    ++heldBack_;
    newestHeld_ = e;
    if (!noticeTimer_.isActive())
        noticeTimer_.start(int(due - now));
}

void AlarmWatch::flushNotice()
{
    if (heldBack_ == 0)
        return;
    const qint64 now = clock_.msecsSinceEpoch();
    const qint64 due = lastNoticeMs_ + NoticeIntervalSecs * 1000;
    // The timer and clock_ may disagree; when it fires early it is set again for the rest.
    if (now < due) {
        noticeTimer_.start(int(due - now));
        return;
    }
    // The newest held-back alarm is the notice; the others are counted.
    post(newestHeld_, heldBack_ - 1);
}

void AlarmWatch::post(const AlarmEntry &e, int more)
{
    noticeTimer_.stop();
    // Noted even without a notifier, so the interval runs all the same.
    noticed_ = true;
    lastNoticeMs_ = clock_.msecsSinceEpoch();
    heldBack_ = 0;
    if (!notifier_)
        return;
    QString text = DecodeCp1251(e.line).trimmed();
    if (more > 0)
        text += QStringLiteral("\n%1 more %2 arrived meanwhile.")
                    .arg(more)
                    .arg(more == 1 ? QStringLiteral("alarm") : QStringLiteral("alarms"));
    notifier_->notify(QStringLiteral("VEXA PBX alarm: %1").arg(AlarmSeverityName(e.severity)),
                      text);
}
