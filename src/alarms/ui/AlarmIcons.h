#pragma once
// The alarm watch's pictures: the list window's launcher (a bell) and the
// tray icon's alarm state (the console's icon with a dot in the severity's
// colour).

#include "alarms/core/AlarmRules.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace AlarmIcons
{
QColor severityColour(AlarmSeverity s);
QPixmap launcher();
QIcon trayAlarm(const QIcon &normal, AlarmSeverity s);
} // namespace AlarmIcons
