/*
 * Turns the command line into a ConsoleStart: the serial paths to offer, or an exit status when
 * the program is to end at once. ConsoleArguments reads from left to right, and the first help,
 * version or refused argument ends the reading, so nothing after it is looked at. Options of the
 * window toolkit are recognised through a table and skipped with their values. Text goes only to
 * the two streams passed in.
 */
#include "ConsoleArguments.h"

#include "common/core/ProgramVersion.h"

#include <QDir>

namespace
{

const char Usage[] = "Usage: vexapbx [--port PATH] | --help | --version\n"
                     "\n"
                     "The maintenance console of a VEXA telephone exchange: a terminal on the\n"
                     "exchange's serial maintenance port, daily capture files, a monthly log of\n"
                     "automated operations, routing tables, remote access and NMS forwarding,\n"
                     "a telnet client, and viewers for the archive and the documentation.\n"
                     "Everything else is chosen in the window; only one console runs per user.\n"
                     "\n"
                     "  --port PATH    lists the serial device PATH first and offers to open it;\n"
                     "                 when a console already runs, hands PATH to it instead\n"
                     "  -h, --help     prints this help and ends\n"
                     "  -V, --version  prints the version and ends\n"
                     "\n"
                     "Environment:\n"
                     "  VEXAPBX_PORTS  serial device paths listed first in the port list,\n"
                     "                 colon-separated (e.g. /dev/serial/by-id/usb-...); a\n"
                     "                 start while a console runs hands them to it\n"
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

// The window toolkit's options, with the number of values each takes.
struct ToolkitOption {
    const char *name;
    // Counts the arguments after the option when no value is joined to it by an equals sign.
    int values;
};
// An option not in this table is refused as unknown. A wrong count would make the reader refuse a
// value as an unexpected argument or skip a real argument.
const ToolkitOption ToolkitOptions[] = {
    {"platform", 1},
    {"platformpluginpath", 1},
    {"platformtheme", 1},
    {"plugin", 1},
    {"display", 1},
    {"geometry", 1},
    {"qwindowgeometry", 1},
    {"qwindowicon", 1},
    {"qwindowtitle", 1},
    {"style", 1},
    {"stylesheet", 1},
    {"session", 1},
    {"name", 1},
    {"title", 1},
    {"reverse", 0},
    {"widgetcount", 0},
    {"nograb", 0},
    {"dograb", 0},
    {"sync", 0},
    {"qmljsdebugger", 0},
};

// -1: not the toolkit's; else how many following arguments it takes.
int toolkitValues(const QString &arg)
{
    if (!arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-") ||
        arg == QLatin1String("--"))
        return -1;
    // One dash or two are taken alike: -style and --style both give style.
    QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype eq = name.indexOf(QLatin1Char('='));
    const bool inline_ = eq >= 0;
    if (inline_)
        name.truncate(eq);
    // -style fusion takes the 1 argument after it, while -style=fusion carries its value and takes
    // 0.
    for (const ToolkitOption &o : ToolkitOptions)
        if (name == QLatin1String(o.name))
            return inline_ ? 0 : o.values;
    return -1;
}

// Returns the exit status, so a caller reports the problem and sets the status in one statement.
int refuse(std::FILE *err, const QString &what)
{
    std::fprintf(err, "vexapbx: %s (see vexapbx --help)\n", what.toLocal8Bit().constData());
    return 2;
}

} // namespace

// args must not hold the program's own name: reading starts at index 0, where a plain word is
// refused. Repeated --port options add up in the order given, and relative paths are resolved
// against currentDir: from /home/op, ../x becomes /home/x.
ConsoleStart ConsoleArguments(const QStringList &args, std::FILE *out, std::FILE *err,
                              const QString &currentDir)
{
    ConsoleStart r;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Order matters: --help --bogus prints the help with status 0, while --bogus --help is
        // refused with status 2.
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(Usage, out);
            r.exitStatus = 0;
            return r;
        }
        if (a == QLatin1String("--version") || a == QLatin1String("-V")) {
            std::fputs(VersionText(QStringLiteral("vexapbx")).toLocal8Bit().constData(), out);
            r.exitStatus = 0;
            return r;
        }
        if (a == QLatin1String("--port") || a.startsWith(QLatin1String("--port="))) {
            QString path;
            if (a == QLatin1String("--port")) {
                if (i + 1 >= args.size()) {
                    r.exitStatus = refuse(err, QStringLiteral("--port needs a device path"));
                    return r;
                }
                // The next argument is the path whatever it looks like, so --port --help names a
                // path. Advancing i keeps the loop from reading it again as an option.
                path = args[++i];
            } else {
                // The prefix --port= is 7 characters long, so --port=/dev/ttyS0 leaves /dev/ttyS0.
                path = a.mid(7);
            }
            // Catches both --port= and an empty argument after --port; an empty path would
            // otherwise resolve to the current folder.
            if (path.isEmpty()) {
                r.exitStatus = refuse(err, QStringLiteral("--port needs a device path"));
                return r;
            }
            // The running console works in another folder.
            r.ports << QDir::cleanPath(QDir(currentDir).absoluteFilePath(path));
            continue;
        }
        if (const int values = toolkitValues(a); values >= 0) {
            // The values are skipped unread. When the option is the last argument, i passes the
            // end and the loop stops without an error.
            i += values;
            continue;
        }
        // The dash changes only the wording. Paths gathered before this argument stay in r.ports,
        // so the exit status has to be checked first.
        r.exitStatus = refuse(err, a.startsWith(QLatin1Char('-'))
                                       ? QStringLiteral("unknown option %1").arg(a)
                                       : QStringLiteral("unexpected argument %1").arg(a));
        return r;
    }
    return r;
}
