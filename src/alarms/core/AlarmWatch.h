#pragma once
// The alarm watch: the console tells the operator when the exchange reports
// a fault.
//
// The receive path hands it every completed line once the line has been
// handled (on the screen, on its way to the capture file; the remote user
// and the NMS link had the bytes before), so the watch changes and delays
// nothing of what they get. A line that matches a rule (AlarmMatcher):
//   - keeps its severity for the terminal to paint it in (by the line's
//     number counted from the start of the run, as the screen numbers it);
//   - joins today's list with the time it arrived, and the day's record on
//     disk (AlarmJournal);
//   - raises the count of alarms not yet acknowledged (the status panel);
//   - when its rule notifies and the console is not the active window,
//     posts a desktop notice: at most one per NoticeIntervalSecs (on the
//     monotonic clock); alarms arriving meanwhile are told in the next
//     notice, which names the most severe of them ("3 more ...").
// "Acknowledge all" clears the count and the alarm state.

#include "alarms/core/AlarmMatcher.h"
#include "alarms/core/AlarmNotifier.h"
#include "common/core/Clock.h"

#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <limits>
#include <utility>

struct AlarmEntry {
    QDateTime time;
    AlarmSeverity severity = AlarmSeverity::Major;
    QByteArray line;
    quint64 screenLine = 0; // the line's number counted from the start of the run
    // Where the line went in the capture file: its day, and its line there
    // (from 0, the day's own file; -1: not captured, or not known).
    QDate captureDay;
    qint64 captureLine = -1;
    // The day whose list and record hold it: the day of the capture file
    // its line went to, else the day it arrived (a line that arrived just
    // before midnight may be written to either day's file).
    QDate day() const
    {
        return captureLine >= 0 && captureDay.isValid() ? captureDay : time.date();
    }
};

class AlarmWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr int NoticeIntervalSecs = 10;
    static constexpr int NoticeChars = 200; // a longer line is shortened in its notice
    // Today's list in memory keeps the newest this many; the day's record on
    // disk keeps them all.
    static constexpr int MaxTodayEntries = 10000;

    AlarmWatch(const Clock &clock, QObject *parent = nullptr);
    ~AlarmWatch() override;

    // The rules take effect at once, compiled once.
    void setRules(const QList<AlarmRule> &rules);
    const QList<AlarmRule> &rules() const { return matcher_.rules(); }
    // The live lines' matcher: a rule it switches off misses alarms, and is
    // said so loudly (problem(), ruleSwitchedOff(), the panel's text).
    const AlarmMatcher &matcher() const { return matcher_; }
    // For matching lines read from files (a day's list, the archive
    // viewer's colours): the same rules under the same guard, with a state
    // of their own, so a read of a whole day never switches off a rule for
    // live lines. beginHistoryRead() before a read of a day (the rules
    // left out of the last read are back), reportHistorySkipped() after it.
    AlarmMatcher &historyMatcher() { return history_; }
    void beginHistoryRead() { history_.restoreAll(); }
    void reportHistorySkipped(const QString &where);
    // The severity of the rule that decides for a line of the archive
    // viewer, or -1 (history's matcher; a rule left out is said once).
    int severityOf(const QByteArray &line);
    // Reports live rules switched off since the last report.
    void reportSwitchedOff();
    // The live rules switched off (1-based numbers, for the panel).
    QString switchedOffText() const;

    // Where the day's record is kept (empty: none is kept).
    void setProgramFolder(const QString &folder) { programFolder_ = folder; }
    void setNotifier(AlarmNotifier *n) { notifier_ = n; }
    // Whether the console is the active window (no notice then).
    std::function<bool()> windowActive;
    // The number of the screen's first line (lines that have left the head):
    // severities of lines that are gone are forgotten.
    std::function<quint64()> screenBase;
    // Whether a line arriving now goes to the capture file (unset: it does);
    // the day's record says so for each alarm.
    std::function<bool()> captureOn;
    // Inside lineCompleted: where the line went in the capture file (unset,
    // or line -1: not known).
    std::function<std::pair<QDate, qint64>()> capturePlace;
    // Inside lineCompleted: when the line arrived, ms since the epoch, as
    // the capture's times record holds it (unset, or -1: not known; the
    // watch's clock then). An alarm's day and time are its line's arrival,
    // so a line that went into the old day's capture file just before
    // midnight is the old day's alarm.
    std::function<qint64()> arrivalMs;

    // A completed line, with its number counted from the start of the run.
    void lineCompleted(const QByteArray &line, quint64 screenLine);
    // Whether a completed line is being handled (a reader of the day's
    // record called from a notice or from alarmRaised waits for the event
    // loop: the rest of the read is not yet matched, though its lines may be
    // in the capture file).
    bool handlingLine() const { return handlingLine_; }

    // The severity a screen line is painted in, or -1.
    int screenSeverity(quint64 screenLine) const;

    int unacknowledged() const { return unacknowledged_; }
    // The most severe alarm not yet acknowledged (meaningless at count 0).
    AlarmSeverity worstUnacknowledged() const { return worst_; }
    // Status panel: "Alarms N".
    // ", rule 6 off" while live rules are switched off.
    QString panelText() const;
    const QList<AlarmEntry> &today() const { return today_; }

    void acknowledgeAll();
    // The count and the worst severity of today's alarms not yet
    // acknowledged, from the day's record (after a restart).
    void restoreToday();

    // Posts the notice held back by the interval, once it has passed (the
    // watch's own timer calls it; tests call it after setting the clock).
    void flushNotice();
    // Writes the records not yet on disk to the day's record (the watch's
    // own timer calls it before control returns to the event loop; a reader
    // of the day's record calls it first).
    void flushRecords();

signals:
    void alarmRaised(const AlarmEntry &entry);
    // The count or the worst severity changed (also on acknowledging).
    void stateChanged();
    // A rule was switched off, or the day's record could not be written;
    // reported once per cause.
    void problem(const QString &text);
    // A rule was switched off for live lines (for the month's log): alarms
    // it would raise are missed until the rules are saved again.
    void ruleSwitchedOff(const QString &text);

private:
    void notice(const AlarmEntry &e);
    void post(const AlarmEntry &e, int more);
    void record(const AlarmEntry &e, bool captured, bool arrivalTimed);
    QDateTime arrivalTime(qint64 ms);
    bool writeJournal(const QByteArray &bytes);
    QString journalError() const;

    const Clock &clock_;
    AlarmMatcher matcher_;
    AlarmMatcher history_;
    bool handlingLine_ = false;
    QString programFolder_;
    AlarmNotifier *notifier_ = nullptr;
    // The severities of alarm lines on the screen, by line number, in the
    // order the lines arrived: the lines that leave the head leave the front,
    // so an alarm costs the same however many are on the screen.
    std::deque<std::pair<quint64, int>> screenSeverity_;
    QList<AlarmEntry> today_;
    QDate todayDate_;
    int unacknowledged_ = 0;
    AlarmSeverity worst_ = AlarmSeverity::Warning;
    qint64 lastNoticeMs_ = 0; // monotonic
    bool noticed_ = false;
    int heldBack_ = 0;
    AlarmEntry worstHeld_; // the most severe held back (the newest among equals)
    QTimer noticeTimer_;
    QString lastJournalError_;
    QFile journal_; // the day's record, kept open
    QDate journalOpenDate_;
    bool journalTorn_ = false; // the file does not end with a line end
    QByteArray journalOut_;    // records not yet written, all of journalDate_
    QDate journalDate_;
    QTimer journalTimer_;
    qint64 offsetFromMs_ = std::numeric_limits<qint64>::min() / 2;
    int offsetSecs_ = 0;
};
