#pragma once
// What the operator sees of the alarm watch outside the list window: the
// colour of a matching line on the terminal and in the archive viewer, the
// tray icon's alarm picture and its notices (or, with no tray, the list shown
// beside the console), and the alarm panel's text and colour, which leave
// through signals for the status bar.
//
// A new alarm state (the count from 0, a worse severity, acknowledged, a
// rule switched off) is
// shown at once; a count that only grows, at the end of a read burst
// (burstEnded, or the event loop's next turn), and at most once per
// CountIntervalMs on the monotonic clock, the last count always shown when
// that time is up. In a visible window each new text of the panel is a
// repaint sent to the display server and waited for: once per burst of a
// flood of alarms it cost more than the flood itself.

#include "alarms/core/AlarmNotifier.h"

#include <QColor>
#include <QIcon>
#include <QObject>
#include <functional>
#include <memory>

class AlarmListWindow;
class AlarmWatch;
class Clock;
class QSystemTrayIcon;
class QTimer;
class QWidget;

class AlarmIndicators : public QObject
{
    Q_OBJECT
public:
    // The tray icon's picture as given is the one shown with no alarm;
    // window: the console's main window (a notice is posted only when it is
    // not the active one).
    static constexpr qint64 CountIntervalMs = 250;

    AlarmIndicators(AlarmWatch &alarms, const Clock &clock, QSystemTrayIcon *tray,
                    AlarmListWindow *list, QWidget *window);

    // The notices go to notifier; null: the tray icon's, which calls noTray
    // once when the desktop has none.
    void setNotifier(AlarmNotifier *notifier, std::function<void()> noTray);

    // A line's colour by the rules (invalid: no alarm): on the terminal
    // screen by its line number, in the archive by its bytes (under the same
    // guard against slow rules as live lines).
    QColor screenColour(quint64 line) const;
    QColor lineColour(const QByteArray &bytes) const;

    // The alarm state now: the panel's text, and when it changed its colour
    // and the tray icon.
    void showState();
    // The read burst ended: its last alarm is counted before anything else
    // is painted.
    void burstEnded();
    // Shows a count held back by the interval once the interval is up (the
    // own timer calls it; tests call it after setting the clock).
    void showDueCount();
    // Whether a count is held back (the timer is then set to show it).
    bool countHeldBack() const { return countHeld_; }

signals:
    void countShown(const QString &text);
    void stateShown(const QString &text, const QColor &colour);

private:
    int state() const;           // the worst severity not acknowledged, -1: none
    qint64 countDueInMs() const; // 0: the count may be shown now

    AlarmWatch &alarms_;
    const Clock &clock_;
    QSystemTrayIcon *tray_;
    AlarmListWindow *list_;
    QWidget *window_;
    QIcon trayIcon_;
    std::unique_ptr<AlarmNotifier> ownNotifier_;
    QTimer *countTimer_;
    bool countHeld_ = false;
    qint64 countShownMs_ = 0; // monotonic
    bool countEverShown_ = false;
    QString shownOff_;    // the live rules switched off, as the panel names them
    int shownState_ = -2; // the severity shown, -1: none, -2: not yet shown
};
