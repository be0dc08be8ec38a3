#pragma once
// The console's settings as one value: Setings.ini's words and what they
// mean, Setings.str's fields, and the time-out as the operator typed it.
// Core objects read these values, never the settings page: the page edits
// its controls and hands the values it shows to the console core, which
// every job, the automatic login, the listener and the NMS link then read.
//
// LoadConsoleSettings reads both files from the working folder as the
// start-up does (a missing file gives the designed values, a damaged one
// what could be read and an error naming it); SaveSetingsIniOf writes the
// words back.

#include "settings/core/SettingsFiles.h"

#include <QString>
#include <QStringList>

struct ConsoleSettings {
    // Setings.ini: words 1 to 15 as read and last saved, reserved ones kept.
    SettingsWords words;
    // The line settings, the time-out and the automatic login.
    SerialSettings serial;
    // "Idle TimeOut (sec)" as it stands; the jobs read their time-out from it.
    QString timeoutText = QStringLiteral("20");
    // Setings.str: passwords, remote access, NMS forwarding.
    RemoteSettings remote = DesignedRemoteSettings();

    // The port the settings name in the list of ports; empty when none.
    QString portName(const QStringList &ports) const;
    // The line speed in bits per second (the first speed when out of range).
    qint32 baud() const;

    bool operator==(const ConsoleSettings &) const = default;
};

struct ConsoleSettingsLoad {
    ConsoleSettings values;
    bool iniFound = false;
    QString iniError; // Setings.ini could not be read whole
    QString strError; // Setings.str could not be read
};

ConsoleSettingsLoad LoadConsoleSettings(const QString &workDir);

// Writes the words to Setings.ini in the working folder; empty on success.
QString SaveSetingsIniOf(const QString &workDir, const SettingsWords &words);
