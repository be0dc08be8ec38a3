#pragma once
// Linemap without its window, for scripts that regenerate the service files:
//   linemap [--type TEXT] --xlsx FILE RCFILE
//   linemap [--type TEXT] --cos DIR RCFILE
//   linemap --text FILE RCFILE
//   linemap --help | --version
// Exit status 0 on success; otherwise one line on stderr naming the file and
// the system's reason, exit status 1, and no output file touched.

#include <QStringList>

#include <cstdio>

namespace linemap
{

inline constexpr const char *kDefaultCardType = "ALC/16";

// args without the program name. Writes the help text to out and errors to err.
int RunCommandLine(const QStringList &args, std::FILE *out, std::FILE *err);

} // namespace linemap
