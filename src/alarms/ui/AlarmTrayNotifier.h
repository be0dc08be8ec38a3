/*
 * Passes alarm notices to the system tray as warning messages, and drops them silently when the
 * icon is gone or the desktop cannot show messages.
 */
#pragma once
// Desktop notices through the console's tray icon.

#include "alarms/core/AlarmNotifier.h"

#include <QPointer>
#include <QSystemTrayIcon>

class AlarmTrayNotifier : public AlarmNotifier
{
public:
    explicit AlarmTrayNotifier(QSystemTrayIcon *tray) : tray_(tray) {}
    void notify(const QString &title, const QString &text) override
    {
        if (tray_ && QSystemTrayIcon::supportsMessages())
            tray_->showMessage(title, text, QSystemTrayIcon::Warning, 10000);
    }

private:
    // Becomes null when the icon is destroyed, so this object may outlive it.
    QPointer<QSystemTrayIcon> tray_;
};
