/*
 * Builds the archive's folder names, file names and full paths from a program folder and a date.
 * Everything here is string work: no function looks at the disk or creates a folder, so a returned
 * path need not exist. Each full path is put together from the same folder and name rules that
 * callers can also ask for separately where those are offered.
 */
#include "common/core/ArchiveLayout.h"

#include "common/core/TextUtils.h"

namespace
{

QString two(int n)
{
    return QString::fromLatin1(TwoDigits(n));
}

// The capture files and the log count the year from 2000 ("07"); the alarm
// and times records take its last two digits. They read the same from 2000
// to 2099.
QString dayName(const QDate &d, int year)
{
    // For 5 March 2007 the parts are day 5, month 3 and year 7, giving 05-03-07.
    return two(d.day()) + QLatin1Char('-') + two(d.month()) + QLatin1Char('-') + two(year);
}

QString captureDayName(const QDate &d)
{
    // The two year rules part in 2100: this one passes 100, while year() % 100 passes 0.
    return dayName(d, d.year() - 2000);
}

} // namespace

namespace ArchiveLayout
{

QString captureFolder(const QString &programFolder, const QDate &d)
{
    return programFolder + QStringLiteral("/archive/") + QString::number(d.year()) +
           QLatin1Char('/') + two(d.month());
}

QString captureFileName(const QDate &d)
{
    return captureDayName(d) + QStringLiteral(".CAP");
}

QString capturePath(const QString &programFolder, const QDate &d)
{
    return captureFolder(programFolder, d) + QLatin1Char('/') + captureFileName(d);
}

QString logFolder(const QString &programFolder, const QDate &d)
{
    return programFolder + QStringLiteral("/logarch/") + QString::number(d.year());
}

QString logFileName(const QDate &d)
{
    // The day is left out, so all dates of one month lead to the same log.
    return two(d.month()) + QLatin1Char('-') + two(d.year() - 2000) + QStringLiteral(".LOG");
}

QString logPath(const QString &programFolder, const QDate &d)
{
    return logFolder(programFolder, d) + QLatin1Char('/') + logFileName(d);
}

QString alarmRecordPath(const QString &programFolder, const QDate &d)
{
    return programFolder + QStringLiteral("/alarms/") + QString::number(d.year()) +
           QLatin1Char('/') + two(d.month()) + QLatin1Char('/') + dayName(d, d.year() % 100) +
           QStringLiteral(".ALM");
}

QString timesFolder(const QString &programFolder, const QDate &d)
{
    return programFolder + QStringLiteral("/times/") + QString::number(d.year()) +
           QLatin1Char('/') + two(d.month());
}

QString timesFileName(const QDate &d)
{
    return dayName(d, d.year() % 100) + QStringLiteral(".TIM");
}

QString timesPath(const QString &programFolder, const QDate &d)
{
    return timesFolder(programFolder, d) + QLatin1Char('/') + timesFileName(d);
}

} // namespace ArchiveLayout
