#pragma once
// What the settings page's Save and its password arrival reach outside the
// settings files: the remote-access listener, the NMS link and the
// trunk-group names of Class.dat. Each is a plain function, plugged in by the
// main window. Should one be left empty, the page still saves its fields to
// Setings.str, restarts nothing, and keeps the trunk-group grid read-only,
// so nothing typed there can be lost.

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

struct SettingsServices {
    // Restart (or close) the listener and the NMS link on the fields as
    // saved (each service reads them itself and applies its own fallbacks);
    // empty on success, else the text to show.
    std::function<QString()> restartListener;
    std::function<QString()> restartNms;
    // The trunk-group names of Class.dat, one per line the file has (line k
    // names group k - 1): at most 64, fewer for a short file, none without
    // the file; an error text when the file exists but cannot be read.
    std::function<QList<QByteArray>(QString *error)> loadTrunkGroupNames;
    // Writes Class.dat from the 64 names; empty on success.
    std::function<QString(const QList<QByteArray> &names)> saveTrunkGroupNames;
};
