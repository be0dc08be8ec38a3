#pragma once
// The console's own arguments: --help and --version answer and end the
// program before anything else runs; --port PATH names a serial device to
// list first and offer (and, when a console already runs, to hand to it).
// The window toolkit's own options (-platform, -display, -session, ...) are
// left to it. Anything else is refused with a message and exit status 2, the
// rule of all three programs.

#include <QStringList>

#include <cstdio>

struct ConsoleStart {
    int exitStatus = -1; // >= 0: end now with this status
    QStringList ports;   // --port paths, absolute, in the order given
};

// args without the program name; relative --port paths are taken from
// currentDir.
ConsoleStart ConsoleArguments(const QStringList &args, std::FILE *out, std::FILE *err,
                              const QString &currentDir);
