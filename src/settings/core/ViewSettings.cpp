#include "settings/core/ViewSettings.h"

#include <QDir>
#include <QSettings>

namespace
{

QString viewIniPath(const QString &workDir)
{
    return QDir(workDir).filePath(ViewIniName);
}

} // namespace

ViewSettings LoadViewSettings(const QString &workDir)
{
    const QSettings ini(viewIniPath(workDir), QSettings::IniFormat);
    ViewSettings v;
    // "true", "1" and "yes" hand-written read as on; anything else as off.
    const auto on = [&ini](const QString &key) {
        const QString s = ini.value(key).toString().trimmed().toLower();
        return s == QLatin1String("true") || s == QLatin1String("1") || s == QLatin1String("yes");
    };
    v.terminalTimes = on(TerminalTimesKey);
    v.archiveTimes = on(ArchiveTimesKey);
    return v;
}

QString SaveViewSetting(const QString &workDir, const QString &key, bool on)
{
    QSettings ini(viewIniPath(workDir), QSettings::IniFormat);
    ini.setValue(key, on);
    ini.sync();
    if (ini.status() == QSettings::NoError)
        return {};
    return ini.fileName() + (ini.status() == QSettings::AccessError
                                 ? QStringLiteral(": cannot be written")
                                 : QStringLiteral(": cannot be read as settings"));
}
