/*
 * Scans the arguments in order and answers the first one it knows, so with "--version --help" only
 * the version is printed. Unknown arguments are passed over without a message, and the caller
 * learns from the return value whether to end or start.
 */
#include "ConsoleArguments.h"

#include "common/core/ProgramVersion.h"

namespace
{

// The adjacent literals join into one string, so each line of text needs its own \n. It is printed
// with fputs, not as a format, so a percent sign would need no escaping.
const char Usage[] =
    "Usage: vexapbx [--help | --version]\n"
    "\n"
    "The maintenance console of a VEXA telephone exchange: a terminal on the\n"
    "exchange's serial maintenance port, daily capture files, a monthly log of\n"
    "automated operations, routing tables, remote access and NMS forwarding,\n"
    "a telnet client, and viewers for the archive and the documentation.\n"
    "Everything else is chosen in the window; only one console runs per user.\n"
    "\n"
    "  -h, --help     prints this help and ends\n"
    "  -V, --version  prints the version and ends\n"
    "\n"
    "Environment:\n"
    "  VEXAPBX_PORTS  serial device paths listed first in the port list,\n"
    "                 colon-separated (e.g. /dev/serial/by-id/usb-...)\n"
    "  VEXAPBX_DEFAULT_LOGIN_PASSWORD\n"
    "                 the automatic-login password while Setings.str is missing\n"
    "  XDG_DATA_HOME  an installed console keeps its files in\n"
    "                 $XDG_DATA_HOME/vexapbx (default ~/.local/share/vexapbx)\n"
    "\n"
    "Files: started from its own folder, settings and cos.dat are read from the\n"
    "current folder and archive/, logarch/ and Doc/ lie beside the program;\n"
    "installed, all of them are in the data folder above, and the shipped\n"
    "documentation in /usr/share/vexapbx/Doc is read when the data folder has\n"
    "none. See vexapbx(1) and the manual (the Help image, or F1).\n";

} // namespace

int ConsoleArguments(const QStringList &args, std::FILE *out)
{
    for (const QString &a : args) {
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(Usage, out);
            return 0;
        }
        if (a == QLatin1String("--version") || a == QLatin1String("-V")) {
            // The temporary byte array lives until the end of this statement, which keeps the
            // constData() pointer valid during fputs.
            std::fputs(VersionText(QStringLiteral("vexapbx")).toLocal8Bit().constData(), out);
            return 0;
        }
    }
    // An empty list also ends here; -1 cannot be mistaken for the exit status 0 above.
    return -1;
}
