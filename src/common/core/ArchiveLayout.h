#pragma once
// Where the console's archive lies under the program folder, by date. Every
// part that writes or reads these trees (the capture files, the viewers, the
// alarm list, the routing tables' dumps) takes the names from here:
//   archive/YYYY/MM/DD-MM-YY.CAP   the day's capture file
//   logarch/YYYY/MM-YY.LOG         the month's operation log
//   alarms/YYYY/MM/DD-MM-YY.ALM    the times and severities of the day's alarms
//   times/YYYY/MM/DD-MM-YY.TIM     the arrival time of every capture line
// A new record kept per day takes a tree of its own here, named the same
// way, where no viewer joins it into the day's text.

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

// programFolder/times/YYYY/MM, DD-MM-YY.TIM
QString timesFolder(const QString &programFolder, const QDate &date);
QString timesFileName(const QDate &date);
QString timesPath(const QString &programFolder, const QDate &date);
} // namespace ArchiveLayout
