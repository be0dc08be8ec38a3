#include "alarms/ui/AlarmIndicators.h"

#include "alarms/core/AlarmWatch.h"
#include "alarms/ui/AlarmIcons.h"
#include "alarms/ui/AlarmListWindow.h"
#include "alarms/ui/AlarmTrayNotifier.h"

#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

AlarmIndicators::AlarmIndicators(AlarmWatch &alarms, QSystemTrayIcon *tray, AlarmListWindow *list,
                                 QWidget *window)
    : QObject(window), alarms_(alarms), tray_(tray), list_(list), window_(window),
      trayIcon_(tray->icon()), countTimer_(new QTimer(this))
{
    alarms_.windowActive = [this] {
        return window_->isActiveWindow() && !window_->isMinimized() && window_->isVisible();
    };
    countTimer_->setSingleShot(true);
    countTimer_->setInterval(0);
    connect(countTimer_, &QTimer::timeout, this, &AlarmIndicators::showState);
    connect(&alarms_, &AlarmWatch::stateChanged, this, [this] {
        if (state() != shownState_) {
            countTimer_->stop();
            showState();
        } else if (!countTimer_->isActive()) {
            countTimer_->start();
        }
    });
}

void AlarmIndicators::setNotifier(AlarmNotifier *notifier, std::function<void()> noTray)
{
    if (!notifier) {
        auto tray = std::make_unique<AlarmTrayNotifier>(tray_);
        tray->noTray = std::move(noTray);
        tray->showList = [this](const QString &, const QString &) { list_->showRaised(); };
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

void AlarmIndicators::burstEnded()
{
    if (countTimer_->isActive()) {
        countTimer_->stop();
        showState();
    }
}

void AlarmIndicators::showState()
{
    emit countShown(alarms_.panelText());
    const int now = state();
    if (now == shownState_)
        return;
    shownState_ = now;
    const bool on = now >= 0;
    const QColor colour = AlarmIcons::severityColour(alarms_.worstUnacknowledged());
    emit stateShown(alarms_.panelText(), on ? colour : QColor());
    tray_->setIcon(on ? AlarmIcons::trayAlarm(trayIcon_, alarms_.worstUnacknowledged())
                      : trayIcon_);
    tray_->setToolTip(on ? QStringLiteral("VEXA PBX: alarms not acknowledged")
                         : QStringLiteral("VEXA PBX"));
}
