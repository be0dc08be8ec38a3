#include "alarms/core/AlarmWatch.h"

#include "alarms/core/AlarmJournal.h"
#include "common/core/Cp1251.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <tuple>

AlarmWatch::AlarmWatch(const Clock &clock, QObject *parent) : QObject(parent), clock_(clock)
{
    noticeTimer_.setSingleShot(true);
    connect(&noticeTimer_, &QTimer::timeout, this, &AlarmWatch::flushNotice);
    journalTimer_.setSingleShot(true);
    journalTimer_.setInterval(0);
    connect(&journalTimer_, &QTimer::timeout, this, &AlarmWatch::flushRecords);
}

void AlarmWatch::setRules(const QList<AlarmRule> &rules)
{
    matcher_.setRules(rules);
    history_.setRules(rules);
    emit stateChanged(); // the panel no longer names rules switched off
}

void AlarmWatch::lineCompleted(const QByteArray &line, quint64 screenLine)
{
    const int rule = matcher_.match(line);
    reportSwitchedOff();
    if (rule < 0)
        return;
    const AlarmRule &r = matcher_.rules()[rule];
    const qint64 arrived = arrivalMs ? arrivalMs() : -1;
    AlarmEntry e{arrivalTime(arrived >= 0 ? arrived : clock_.msecsSinceEpoch()), r.severity, line,
                 screenLine};
    if (capturePlace)
        std::tie(e.captureDay, e.captureLine) = capturePlace();

    if (screenBase) {
        const quint64 base = screenBase();
        while (!screenSeverity_.empty() && screenSeverity_.front().first < base)
            screenSeverity_.pop_front();
    }
    // Numbers only grow; a screen that was cleared and counts again from an
    // earlier number leaves nothing behind that could be painted wrongly.
    while (!screenSeverity_.empty() && screenSeverity_.back().first >= screenLine)
        screenSeverity_.pop_back();
    screenSeverity_.emplace_back(screenLine, int(r.severity));

    if (e.day() != todayDate_) {
        todayDate_ = e.day();
        today_.clear();
    }
    if (today_.size() >= MaxTodayEntries)
        today_.removeFirst();
    today_ << e;

    record(e, !captureOn || captureOn(), arrived >= 0);

    if (unacknowledged_ == 0 || r.severity < worst_)
        worst_ = r.severity;
    ++unacknowledged_;
    // A list that turns to a new day here, or is opened by the notice, reads
    // the day once the rest of the read is handled.
    handlingLine_ = true;
    emit alarmRaised(e);
    emit stateChanged();
    if (r.notify && !(windowActive && windowActive()))
        notice(e);
    handlingLine_ = false;
}

namespace
{
bool endsWithLineEnd(const QString &path, qint64 size)
{
    QFile f(path);
    char last = 0;
    return !f.open(QIODevice::ReadOnly) || !f.seek(size - 1) || !f.getChar(&last) || last == '\n';
}

QString ruleNumbers(const QList<int> &rules)
{
    QStringList nums;
    for (int r : rules)
        nums << QString::number(r + 1);
    return QStringLiteral("%1 %2")
        .arg(nums.size() == 1 ? QStringLiteral("rule") : QStringLiteral("rules"))
        .arg(nums.join(QStringLiteral(", ")));
}
} // namespace

QString AlarmWatch::switchedOffText() const
{
    return matcher_.switchedOff().isEmpty() ? QString() : ruleNumbers(matcher_.switchedOff());
}

QString AlarmWatch::panelText() const
{
    QString t = QStringLiteral("Alarms %1").arg(unacknowledged_);
    if (!matcher_.switchedOff().isEmpty())
        t += QStringLiteral(", %1 off").arg(switchedOffText());
    return t;
}

void AlarmWatch::reportSwitchedOff()
{
    if (!matcher_.takeSwitchedOffNews())
        return;
    const int n = int(matcher_.switchedOff().size());
    const QString text =
        QStringLiteral("Alarm %1 took too long to match and %2 switched off until the rules are "
                       "saved again: alarms %3 would raise are missed until then.")
            .arg(switchedOffText(), n == 1 ? QStringLiteral("is") : QStringLiteral("are"),
                 n == 1 ? QStringLiteral("it") : QStringLiteral("they"));
    emit ruleSwitchedOff(text);
    emit problem(text);
    emit stateChanged();
}

void AlarmWatch::reportHistorySkipped(const QString &where)
{
    if (!history_.takeSwitchedOffNews())
        return;
    emit problem(QStringLiteral("Alarm %1 took too long to match and %2 left out of %3; live lines "
                                "are still watched by every rule.")
                     .arg(ruleNumbers(history_.switchedOff()),
                          history_.switchedOff().size() == 1 ? QStringLiteral("was")
                                                             : QStringLiteral("were"),
                          where));
}

int AlarmWatch::severityOf(const QByteArray &line)
{
    const int rule = history_.match(line);
    reportHistorySkipped(QStringLiteral("the archive viewer's colours until the rules are saved "
                                        "again"));
    return rule < 0 ? -1 : int(history_.rules()[rule].severity);
}

int AlarmWatch::screenSeverity(quint64 screenLine) const
{
    const auto it =
        std::lower_bound(screenSeverity_.begin(), screenSeverity_.end(), screenLine,
                         [](const std::pair<quint64, int> &a, quint64 n) { return a.first < n; });
    return it != screenSeverity_.end() && it->first == screenLine ? it->second : -1;
}

// The local time without the time-zone work of the clock's now() for every
// alarm of a flood: the offset from UTC is asked once a second.
QDateTime AlarmWatch::arrivalTime(qint64 ms)
{
    if (ms < offsetFromMs_ || ms >= offsetFromMs_ + 1000) {
        QDateTime at = clock_.now(); // in the clock's zone
        at.setMSecsSinceEpoch(ms);
        offsetSecs_ = at.offsetFromUtc();
        offsetFromMs_ = ms;
        return at;
    }
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, offsetSecs_);
}

// The day's file is kept open, and the records of one pass of the event
// loop go to it in one write before control returns there (as completed
// lines go to the capture file once per burst): opening, writing and closing
// it for each alarm cost more than the match during a flood.
void AlarmWatch::record(const AlarmEntry &e, bool captured, bool arrivalTimed)
{
    if (programFolder_.isEmpty())
        return;
    const QDate date = e.day();
    if (date != journalDate_)
        flushRecords();
    journalDate_ = date;
    // The line's place names it exactly only in the file of the record's day.
    const qint64 place = e.captureDay == date ? e.captureLine : -1;
    AppendAlarmJournalRecord(journalOut_,
                             AlarmJournalRecord{e.time.time(), e.severity, e.line,
                                                captured || place >= 0, place, arrivalTimed});
    if (journalOut_.size() >= 64 * 1024)
        flushRecords();
    else if (!journalTimer_.isActive())
        journalTimer_.start();
}

void AlarmWatch::flushRecords()
{
    journalTimer_.stop();
    if (journalOut_.isEmpty())
        return;
    const QDate date = journalDate_;
    QString err;
    if (!journal_.isOpen() || journalOpenDate_ != date) {
        journal_.close();
        journalOpenDate_ = date;
        journalDate_ = date;
        const QString path = AlarmJournalPath(programFolder_, date);
        QDir().mkpath(QFileInfo(path).path());
        journal_.setFileName(path);
        if (!journal_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            err = QStringLiteral("Cannot write %1: %2")
                      .arg(QDir::toNativeSeparators(path), journal_.errorString());
        else
            journalTorn_ = journal_.size() > 0 && !endsWithLineEnd(path, journal_.size());
    }
    // A record cut short (a full disk, a crash) ends its line before the
    // next is written, so the two never read as one alarm.
    if (err.isEmpty() && journalTorn_ && !writeJournal("\r\n"))
        err = journalError();
    if (err.isEmpty() && !writeJournal(journalOut_))
        err = journalError();
    if (!err.isEmpty())
        journal_.close(); // opened again for the next alarm
    journalOut_.clear();
    if (!err.isEmpty() && err != lastJournalError_)
        emit problem(err);
    lastJournalError_ = err;
}

// Writes all of bytes: a write cut short is followed by one for the rest,
// which fails with the system's reason (a short write gives none).
bool AlarmWatch::writeJournal(const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = journal_.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            journalTorn_ = journalTorn_ || done > 0;
            return false;
        }
        done += n;
        journalTorn_ = bytes[done - 1] != '\n';
    }
    return true;
}

QString AlarmWatch::journalError() const
{
    return QStringLiteral("Cannot write %1: %2")
        .arg(QDir::toNativeSeparators(journal_.fileName()), journal_.errorString());
}

void AlarmWatch::restoreToday()
{
    if (programFolder_.isEmpty())
        return;
    QFile f(AlarmJournalPath(programFolder_, clock_.today()));
    if (!f.open(QIODevice::ReadOnly))
        return;
    const AlarmJournalUnacknowledged u = UnacknowledgedInAlarmJournal(f.readAll());
    unacknowledged_ = u.count;
    worst_ = u.worst;
    emit stateChanged();
}

void AlarmWatch::acknowledgeAll()
{
    if (!programFolder_.isEmpty() && unacknowledged_ > 0) {
        flushRecords();
        journalDate_ = clock_.today();
        journalOut_ += EncodeAlarmJournalAcknowledgement(clock_.now().time());
        flushRecords();
    }
    unacknowledged_ = 0;
    worst_ = AlarmSeverity::Warning;
    heldBack_ = 0;
    noticeTimer_.stop();
    emit stateChanged();
}

void AlarmWatch::notice(const AlarmEntry &e)
{
    const qint64 now = clock_.monotonicMs();
    const qint64 due = lastNoticeMs_ + NoticeIntervalSecs * 1000;
    if (!noticed_ || now >= due) {
        // A more severe alarm held back is named before this one.
        const bool worseHeld = heldBack_ > 0 && worstHeld_.severity < e.severity;
        post(worseHeld ? worstHeld_ : e, heldBack_);
        return;
    }
    if (heldBack_ == 0 || e.severity <= worstHeld_.severity)
        worstHeld_ = e;
    ++heldBack_;
    if (!noticeTimer_.isActive())
        noticeTimer_.start(int(due - now));
}

void AlarmWatch::flushNotice()
{
    if (heldBack_ == 0)
        return;
    const qint64 now = clock_.monotonicMs();
    const qint64 due = lastNoticeMs_ + NoticeIntervalSecs * 1000;
    if (now < due) {
        noticeTimer_.start(int(due - now));
        return;
    }
    // The most severe held-back alarm is the notice; the others are counted.
    post(worstHeld_, heldBack_ - 1);
}

void AlarmWatch::post(const AlarmEntry &e, int more)
{
    noticeTimer_.stop();
    noticed_ = true;
    lastNoticeMs_ = clock_.monotonicMs();
    heldBack_ = 0;
    if (!notifier_)
        return;
    QString text = DecodeCp1251(e.line).trimmed();
    // A notice is a few lines on the desktop, not the whole of a long line.
    if (text.size() > NoticeChars)
        text = text.left(NoticeChars - 3) + QStringLiteral("...");
    if (more > 0)
        text += QStringLiteral("\n%1 more %2 arrived meanwhile.")
                    .arg(more)
                    .arg(more == 1 ? QStringLiteral("alarm") : QStringLiteral("alarms"));
    notifier_->notify(QStringLiteral("VEXA PBX alarm: %1").arg(AlarmSeverityName(e.severity)),
                      text);
}

AlarmWatch::~AlarmWatch()
{
    flushRecords();
}
