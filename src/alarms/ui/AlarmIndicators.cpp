/*
 * Turns the alarm watch's state into colours, panel signals and the tray icon. Each stateChanged
 * from the watch either goes straight to showState() or marks a count as held, to be shown by
 * burstEnded() or by the timer through showDueCount(). Every showing passes through showState(),
 * which records what was shown and when, and later decisions compare against that record.
 */
#include "alarms/ui/AlarmIndicators.h"

#include "alarms/core/AlarmWatch.h"
#include "alarms/ui/AlarmIcons.h"
#include "alarms/ui/AlarmListWindow.h"
#include "alarms/ui/AlarmTrayNotifier.h"
#include "common/core/Clock.h"

#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

AlarmIndicators::AlarmIndicators(AlarmWatch &alarms, const Clock &clock, QSystemTrayIcon *tray,
                                 AlarmListWindow *list, QWidget *window)
    : QObject(window), alarms_(alarms), clock_(clock), tray_(tray), list_(list), window_(window),
      trayIcon_(tray->icon()), countTimer_(new QTimer(this))
{
    alarms_.windowActive = [this] {
        return window_->isActiveWindow() && !window_->isMinimized() && window_->isVisible();
    };
    countTimer_->setSingleShot(true);
    connect(countTimer_, &QTimer::timeout, this, &AlarmIndicators::showDueCount);
    connect(&alarms_, &AlarmWatch::stateChanged, this, [this] {
        // shownState_ starts at -2, which state() does not return, so the first change is shown at
        // once.
        if (state() != shownState_ || alarms_.switchedOffText() != shownOff_) {
            showState();
        } else if (!countHeld_) {
            // Further alarms need no action while a count is held, because showState() reads the
            // watch's text when it runs.
            countHeld_ = true;
            countTimer_->start(int(countDueInMs()));
        }
    });
}

void AlarmIndicators::setNotifier(AlarmNotifier *notifier, std::function<void()> noTray)
{
    if (!notifier) {
        auto tray = std::make_unique<AlarmTrayNotifier>(tray_);
        tray->noTray = std::move(noTray);
        tray->showList = [this](const QString &, const QString &) { list_->showRaised(); };
        // The watch gets only a raw pointer, so ownNotifier_ keeps the object alive.
        ownNotifier_ = std::move(tray);
        notifier = ownNotifier_.get();
    }
    alarms_.setNotifier(notifier);
}

QColor AlarmIndicators::screenColour(quint64 line) const
{
    const int s = alarms_.screenSeverity(line);
    return s < 0 ? QColor() : AlarmIcons::severityColour(AlarmSeverity(s));
}

QColor AlarmIndicators::lineColour(const QByteArray &bytes) const
{
    const int s = alarms_.severityOf(bytes);
    return s < 0 ? QColor() : AlarmIcons::severityColour(AlarmSeverity(s));
}

int AlarmIndicators::state() const
{
    return alarms_.unacknowledged() > 0 ? int(alarms_.worstUnacknowledged()) : -1;
}

qint64 AlarmIndicators::countDueInMs() const
{
    if (!countEverShown_)
        return 0;
    const qint64 since = clock_.monotonicMs() - countShownMs_;
    // With a count shown at 1000 ms, a call at 1100 gives 150 and one at 1250 gives 0.
    return since >= CountIntervalMs || since < 0 ? 0 : CountIntervalMs - since;
}

void AlarmIndicators::burstEnded()
{
    if (countHeld_ && countDueInMs() == 0)
        showState();
}

void AlarmIndicators::showDueCount()
{
    if (!countHeld_)
        return;
    // A coarse QTimer can fire slightly early, so the remainder is waited out again.
    if (const qint64 due = countDueInMs(); due > 0)
        countTimer_->start(int(due));
    else
        showState();
}

void AlarmIndicators::showState()
{
    countTimer_->stop();
    countHeld_ = false;
    countEverShown_ = true;
    countShownMs_ = clock_.monotonicMs();
    shownOff_ = alarms_.switchedOffText();
    emit countShown(alarms_.panelText());
    const int now = state();
    // A count that only grew stops here, leaving the tray icon untouched.
    if (now == shownState_)
        return;
    shownState_ = now;
    const bool on = now >= 0;
    const QColor colour = AlarmIcons::severityColour(alarms_.worstUnacknowledged());
    emit stateShown(alarms_.panelText(), on ? colour : QColor());
    // The alarm picture is built from the icon saved at construction, so dots don't pile up as the
    // severity changes.
    tray_->setIcon(on ? AlarmIcons::trayAlarm(trayIcon_, alarms_.worstUnacknowledged())
                      : trayIcon_);
    tray_->setToolTip(on ? QStringLiteral("VEXA PBX: alarms not acknowledged")
                         : QStringLiteral("VEXA PBX"));
}
