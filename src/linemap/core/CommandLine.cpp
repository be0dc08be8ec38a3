/*
 * Runs one linemap conversion from the command line and returns the process exit status. The
 * arguments are parsed into an output mode, a target and an RC file. The mode picks a callback
 * that ForEachFileLine runs on the file's lines, collecting rows in one list. The writer for that
 * mode gets the list only after the whole file was read, so a read error returns before any writer
 * is called.
 */
#include "linemap/core/CommandLine.h"

#include "common/core/ProgramVersion.h"
#include "linemap/core/RcLine.h"
#include "linemap/core/ServiceFiles.h"
#include "linemap/core/Workbook.h"

#include <QDir>
#include <QStringEncoder>

#include <functional>

namespace linemap
{

namespace
{

const char kUsage[] =
    "Usage: linemap [--type TEXT] --xlsx FILE RCFILE\n"
    "       linemap [--type TEXT] --cos DIR RCFILE\n"
    "       linemap --text FILE RCFILE\n"
    "       linemap            (opens the window)\n"
    "       linemap --help | --version\n"
    "\n"
    "Reads the PBX's RC file and writes, for the extension lines whose columns\n"
    "38-43 hold the line card type TEXT (default ALC/16, case-sensitive):\n"
    "  --xlsx FILE  the extension list as a formatted workbook, sorted by EXT.\n"
    "  --cos DIR    DIR/cos.dat, the service file the console loads at start-up:\n"
    "               extension, TAB, class-of-service cell address, CR LF\n"
    "  --text FILE  a copy of the whole RC file with CR LF line ends\n"
    "Exit status 0 on success, 1 when a file cannot be read or written (the message\n"
    "names the file), 2 on a wrong command line.\n";

// The message is passed as an argument, not as the format, so a percent sign in a file name is
// printed as it stands.
void Fail(std::FILE *err, const QString &message)
{
    std::fprintf(err, "linemap: %s\n", message.toLocal8Bit().constData());
}

} // namespace

// Arguments are handled left to right and the first decisive one ends the run: "--help --bogus"
// prints the help and returns 0, "--bogus --help" returns 2.
int RunCommandLine(const QStringList &args, std::FILE *out, std::FILE *err)
{
    QString type = QString::fromLatin1(kDefaultCardType);
    QString mode, target, rcFile;
    bool typeGiven = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, out);
            return 0;
        }
        if (a == QLatin1String("--version") || a == QLatin1String("-V")) {
            std::fputs(VersionText(QStringLiteral("linemap")).toLocal8Bit().constData(), out);
            return 0;
        }
        if (a == QLatin1String("--type") || a == QLatin1String("--xlsx") ||
            a == QLatin1String("--cos") || a == QLatin1String("--text")) {
            // The next argument is taken as the value whatever it looks like: in "--type --xlsx
            // a.xlsx rc" the type becomes "--xlsx", a.xlsx the RC file, and rc is refused as
            // unexpected.
            if (i + 1 >= args.size()) {
                Fail(err, QStringLiteral("%1 needs a value (see linemap --help)").arg(a));
                return 2;
            }
            const QString value = args[++i];
            if (a == QLatin1String("--type")) {
                type = value;
                typeGiven = true;
                continue;
            }
            // A second output option is refused even when it repeats the first, while a repeated
            // --type replaces the earlier value.
            if (!mode.isEmpty()) {
                Fail(err, QStringLiteral("choose one of --xlsx, --cos and --text"));
                return 2;
            }
            mode = a;
            target = value;
            continue;
        }
        // A lone "-" passes this test and is taken as a file name.
        if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            Fail(err, QStringLiteral("unknown option %1 (see linemap --help)").arg(a));
            return 2;
        }
        if (!rcFile.isEmpty()) {
            Fail(err, QStringLiteral("unexpected argument %1 (see linemap --help)").arg(a));
            return 2;
        }
        rcFile = a;
    }
    if (mode.isEmpty() || rcFile.isEmpty()) {
        Fail(err, QStringLiteral("name an output (--xlsx, --cos or --text) and the RC file "
                                 "(see linemap --help)"));
        return 2;
    }
    // Tested after the loop because --type may stand before or after --text. The flag also catches
    // a --type that names the default.
    if (mode == QLatin1String("--text") && typeGiven) {
        Fail(err, QStringLiteral("--text copies every line; --type does not apply"));
        return 2;
    }

    // The RC file is in code page 1251; compare the card type in the same bytes.
    QStringEncoder toRc("windows-1251");
    const QByteArray cardType = toRc(type);

    // Only the selected lines' rows are kept, never the whole RC file.
    QList<QByteArray> kept;
    RcShape shape;
    std::function<void(QByteArrayView)> take;
    if (mode == QLatin1String("--xlsx"))
        take = [&](QByteArrayView line) {
            if (IsSelected(line, cardType))
                kept.append(ExportRow(line));
        };
    else if (mode == QLatin1String("--cos"))
        take = [&](QByteArrayView line) {
            // The shape sees every line before the selection. A line counts as skipped when its
            // card type differs or when CosDatLine yields nothing for it.
            shape.see(line);
            std::optional<QByteArray> cos;
            if (IsSelected(line, cardType))
                cos = CosDatLine(line);
            if (cos)
                kept.append(*cos);
            else
                shape.skipped(line);
        };
    else
        take = [&](QByteArrayView line) { kept.append(line.toByteArray()); };
    QString error;
    if (!ForEachFileLine(rcFile, take, error)) {
        Fail(err, error);
        return 1;
    }

    bool ok = false;
    if (mode == QLatin1String("--xlsx")) {
        // Sorted before the header is prepended, or the header would be sorted in among the rows.
        // With no line selected the workbook gets the header row alone.
        SortRows(kept);
        kept.prepend(ExportHeaderRow());
        ok = WriteWorkbook(target, kept, error);
    } else if (mode == QLatin1String("--cos")) {
        SortRows(kept);
        const QString cos = QDir(target).filePath(QStringLiteral("cos.dat"));
        // A refusal only sets the error and leaves ok false, so cos.dat is not written. One
        // skipped line counted in skippedTabbed is enough, even with 200 good rows kept.
        if (kept.isEmpty())
            error = EmptyCosDatRefusal(shape, cos);
        else if (shape.skippedTabbed > 0)
            error = TabbedLinesRefusal(shape, cos);
        else
            ok = WriteCrLfFile(cos, kept, error);
    } else {
        // Line ends become CR LF, as the window's text copy writes them.
        ok = WriteCrLfFile(target, kept, error);
    }
    if (!ok) {
        Fail(err, error);
        return 1;
    }
    return 0;
}

} // namespace linemap
