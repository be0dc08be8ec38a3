/*
 * Passes a notice along a chain of three ways and stops at the first that takes it: the tray icon,
 * the notification service on the session bus, then the showList callback.
 */
#include "alarms/ui/AlarmTrayNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>

const QString AlarmTrayNotifier::NotificationService =
    QStringLiteral("org.freedesktop.Notifications");

void AlarmTrayNotifier::notify(const QString &title, const QString &text)
{
    if (tray_ && QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages()) {
        tray_->showMessage(title, text, QSystemTrayIcon::Warning, 10000);
        return;
    }
    if (!toldNoTray_) {
        // Set before the call, so a notice raised from within noTray() does not report the missing
        // tray again.
        toldNoTray_ = true;
        if (noTray)
            noTray();
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface() &&
        bus.interface()->isServiceRegistered(NotificationService).value()) {
        QDBusMessage m = QDBusMessage::createMethodCall(
            NotificationService, QStringLiteral("/org/freedesktop/Notifications"),
            NotificationService, QStringLiteral("Notify"));
        // The order and types must fit the service's Notify method: uint 0 replaces no earlier
        // notice, and the last int is the time shown in milliseconds.
        m << QStringLiteral("VEXA PBX") << uint(0) << QStringLiteral("dialog-warning") << title
          << text << QStringList() << QVariantMap() << int(10000);
        // Sent without waiting for the answer: a slow service never holds
        // the receive path.
        if (bus.send(m))
            return;
    }
    if (showList)
        showList(title, text);
}
