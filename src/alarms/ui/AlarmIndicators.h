#pragma once
// What the operator sees of the alarm watch outside the list window: the
// colour of a matching line on the terminal and in the archive viewer, the
// tray icon's alarm picture and its notices (or, with no tray, the list shown
// beside the console), and the alarm panel's text and colour, which leave
// through signals for the status bar.
//
// A new alarm state (the count from 0, a worse severity, acknowledged) is
// shown at once; a count that only grows, once per read burst (burstEnded,
// or the event loop's next turn): a status panel's new text costs more than
// a line of a flood, and a style sheet and a painted tray icon far more.

#include "alarms/core/AlarmNotifier.h"

#include <QColor>
#include <QIcon>
#include <QObject>
#include <functional>
#include <memory>

class AlarmListWindow;
class AlarmWatch;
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
    AlarmIndicators(AlarmWatch &alarms, QSystemTrayIcon *tray, AlarmListWindow *list,
                    QWidget *window);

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

signals:
    void countShown(const QString &text);
    void stateShown(const QString &text, const QColor &colour);

private:
    int state() const; // the worst severity not acknowledged, -1: none

    AlarmWatch &alarms_;
    QSystemTrayIcon *tray_;
    AlarmListWindow *list_;
    QWidget *window_;
    QIcon trayIcon_;
    std::unique_ptr<AlarmNotifier> ownNotifier_;
    QTimer *countTimer_;
    int shownState_ = -2; // the severity shown, -1: none, -2: not yet shown
};
