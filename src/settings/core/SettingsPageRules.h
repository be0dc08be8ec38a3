#pragma once
// The rules of the settings page that need no widgets: the time-out text,
// what Save refuses to store, and the order of Save.
//
// Save is all or nothing where it can be: the time-out text, the passwords
// and every grid cell are checked before any file is written or any word,
// panel or caption changes. Then the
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

// The longest passwords that can be typed back: the settings password into
// the password dialog, which takes 255 characters; the automatic-login
// password, which is scrambled as at most 255 characters; and a remote
// password, which the listener compares up to 256 bytes.
inline constexpr int SettingsPasswordMaxLength = 255;
inline constexpr int LoginPasswordMaxLength = 255;
inline constexpr int RemotePasswordMaxBytes = 256;

// Why a password typed on the page cannot be stored so that the operator
// can type it back: a character code page 1251 lacks (it would be stored as
// "?" and never match again), or more characters than where it is typed
// back accepts. Empty when it can be stored. name is the field's caption.
QString PasswordRefusal(const QString &name, const QString &text, int maxLength);

// Why a grid cell cannot be stored whole: more characters than its field in
// the file holds (it would be cut without a word). where names the row and
// column for the operator. Empty when it fits.
QString CellLengthRefusal(const QString &where, const QString &text, int capacity);
