#pragma once
// The console's own arguments: --help and --version answer and end the
// program before anything else runs. Every other argument is left to the
// window toolkit (-platform, -display, ...), as before.

#include <QStringList>

#include <cstdio>

// args without the program name. Returns the exit status when the program
// is to end now (after printing to out), or -1 to go on and start.
int ConsoleArguments(const QStringList &args, std::FILE *out);
