#pragma once
// Where the console's archive lies under the program folder, by date. Every
// part that writes or reads these trees (the capture files, the viewers, the
// alarm list, the routing tables' dumps) takes the names from here:
//   archive/YYYY/MM/DD-MM-YY.CAP   the day's capture file
//   logarch/YYYY/MM-YY.LOG         the month's operation log
//   alarms/YYYY/MM/DD-MM-YY.ALM    the times and severities of the day's alarms
// A record kept per capture day beside the capture file (the times of its
// lines, say) gets its name here too, in the capture day's folder.

#include <QDate>
#include <QString>

namespace ArchiveLayout
{
// programFolder/archive/YYYY/MM
QString captureFolder(const QString &programFolder, const QDate &date);
// DD-MM-YY.CAP
QString captureFileName(const QDate &date);
QString capturePath(const QString &programFolder, const QDate &date);

// programFolder/logarch/YYYY
QString logFolder(const QString &programFolder, const QDate &date);
// MM-YY.LOG
QString logFileName(const QDate &date);
QString logPath(const QString &programFolder, const QDate &date);

// programFolder/alarms/YYYY/MM/DD-MM-YY.ALM
QString alarmRecordPath(const QString &programFolder, const QDate &date);

// A record of the capture day beside its capture file: DD-MM-YY.<suffix>
// in the capture folder.
QString captureDayRecordPath(const QString &programFolder, const QDate &date,
                             const QString &suffix);
} // namespace ArchiveLayout
