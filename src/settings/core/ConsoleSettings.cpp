/*
 * Gathers the two settings files of a work directory into one value, keeping each file's error
 * apart, and turns stored list indexes into a port name and a baud rate.
 */
#include "settings/core/ConsoleSettings.h"

#include <QDir>

QString ConsoleSettings::portName(const QStringList &ports) const
{
    // Index 2 with only two ports present gives an empty name, not another port.
    return serial.portIndex >= 0 && serial.portIndex < ports.size() ? ports[serial.portIndex]
                                                                    : QString();
}

qint32 ConsoleSettings::baud() const
{
    // Unlike the port, an index out of range falls back to the first speed.
    const int i =
        serial.speedIndex >= 0 && serial.speedIndex < int(SpeedList.size()) ? serial.speedIndex : 0;
    return SpeedList[size_t(i)];
}

ConsoleSettingsLoad LoadConsoleSettings(const QString &workDir)
{
    const QDir work(workDir);
    ConsoleSettingsLoad out;
    const SetingsIniLoad ini = LoadSetingsIni(work.filePath(SetingsIniName), DefaultLineLimit);
    out.values.words = ini.words;
    out.values.serial = ini.settings;
    out.values.timeoutText = QString::number(ini.settings.timeoutSeconds);
    out.iniFound = ini.found;
    out.iniError = ini.error;
    // Runs even when the ini load reported an error.
    const SetingsStrLoad str = LoadSetingsStr(work.filePath(SetingsStrName), out.values.remote);
    out.strError = str.error;
    return out;
}

QString SaveSetingsIniOf(const QString &workDir, const SettingsWords &words)
{
    return SaveSetingsIni(QDir(workDir).filePath(SetingsIniName), words);
}
