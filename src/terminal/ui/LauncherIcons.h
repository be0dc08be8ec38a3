#pragma once
// The pictures of the launcher images, the pages and the tray: drawn at run
// time so the program ships no image files.

#include <QIcon>
#include <QPixmap>

namespace LauncherIcons
{
enum Kind {
    Telnet,
    TelnetConnected,
    Doc,
    Arch,
    Capture,
    Help,
    PageTty,
    PageTel,
    PageTables,
    PageSettings,
    Tray
};
QPixmap pixmap(Kind kind, int size = 32);
QIcon icon(Kind kind);
} // namespace LauncherIcons
