#pragma once
// The rules of the settings page that need no widgets: the time-out text
// and the order of Save.
//
// Save is all or nothing where it can be: the time-out text is checked
// before any file is written or any word, panel or caption changes. Then the
// files are written (MetaKey.ini, Setings.ini, Setings.str, Trunk.dat,
// Class.dat), and only then are the listener and the NMS link restarted. A
// file that cannot be written stops Save there; a service that fails is
// reported on its own and undoes nothing.

#include "settings/core/SettingsServices.h"

#include <QByteArray>
#include <QString>

struct TimeoutWord {
    quint16 value = 0;
    QString error; // the conversion error to show; value unused then
    bool ok() const { return error.isEmpty(); }
};

// The "Idle TimeOut (sec)" text as word 6: its hexadecimal digits are kept
// (so " 30 s" reads 30) and must then be a decimal number from 0 to 65535.
// An empty text, hex letters or a number above 65535 are refused (never
// wrapped modulo 65536).
TimeoutWord TimeoutWordFromText(const QByteArray &text);
