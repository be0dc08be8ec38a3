#pragma once
// Desktop notices through the console's tray icon. A desktop without a tray
// (common on minimal ones) gets them from the freedesktop notification
// service over the session bus where it runs, else from the alarm list,
// shown and raised without taking the keyboard (showList); noTray() is
// called once, the first time a notice finds no tray, for the log.

#include "alarms/core/AlarmNotifier.h"

#include <QPointer>
#include <QSystemTrayIcon>
#include <functional>

class AlarmTrayNotifier : public AlarmNotifier
{
public:
    static const QString NotificationService; // org.freedesktop.Notifications

    explicit AlarmTrayNotifier(QSystemTrayIcon *tray) : tray_(tray) {}
    void notify(const QString &title, const QString &text) override;

    std::function<void()> noTray;
    std::function<void(const QString &title, const QString &text)> showList;

private:
    QPointer<QSystemTrayIcon> tray_;
    bool toldNoTray_ = false;
};
