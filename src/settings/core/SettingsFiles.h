#pragma once
// The console's settings files, kept in the working folder:
//   Setings.ini  fifteen binary words: serial line, line ends, time-out,
//                automatic login, line limit (SettingsWords.h)
//   Setings.str  passwords (scrambled), remote access and NMS parameters
//                (RemoteSettings.h, PasswordScrambler.h)
//   MetaKey.ini  the 42 meta keys (MetaKeyFile.h)
// Loaders never stop the program: a missing file gives the defaults, a
// damaged one gives what could be read plus an error text naming the file,
// for the window to show once. Savers replace a file only with a complete new
// one and return an error text instead of throwing.

#include "settings/core/MetaKeyFile.h"
#include "settings/core/PasswordScrambler.h"
#include "settings/core/RemoteSettings.h"
#include "settings/core/SettingsWords.h"

#include <QString>

// The names as the program has always spelled them.
inline const QString SetingsIniName = QStringLiteral("Setings.ini");
inline const QString SetingsStrName = QStringLiteral("Setings.str");
inline const QString MetaKeyIniName = QStringLiteral("MetaKey.ini");
