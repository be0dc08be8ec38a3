/*
 * Turns the command line into a filled SimOptions, or into a text and an exit code with which main
 * ends the program. One function declares the options, parses the arguments and answers help and
 * version, then copies the values across one by one, checking the numbers as it goes. The option
 * objects are local and serve again as keys when the values are fetched. The first bad value ends
 * the run through the checks with its own message. Files are only named here; main opens them
 * later, once parsing has succeeded.
 */
#include "SimOptions.h"

#include "common/core/ProgramVersion.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace
{

const char Description[] =
    "A simulated VEXA exchange on a pseudo-terminal.\n"
    "\n"
    "Prints the slave device path (for example /dev/pts/4) as the first line on\n"
    "stdout; open that device in the console as its serial port. The exchange\n"
    "echoes every key and answers a command when its '.' (or a carriage return)\n"
    "arrives. Answers begin on a new line and end with a completion line\n"
    "'**RC nnnn E0' (errors: '**RC nnnn E<k> <reason>'), a blank line and the\n"
    "prompt '>'. Questions ('PASSWORD?', 'CONFIRM WRITE (Y/N) ?') end in '?' and\n"
    "CR LF with nothing after; the password is not echoed. ESC stops a running\n"
    "dump. A break condition sent on the line cannot be seen through a\n"
    "pseudo-terminal. Type help. for the command list. Ends cleanly on\n"
    "SIGTERM or SIGINT.";

// The whole text must be a number, and the only range check is the lower bound; a caller that
// needs an upper one adds it. *value is written even when the result is false: with min 0, "-1"
// stores -1 and "12x" stores 0, and both are refused. The target must therefore not be used after
// a failure.
bool parseInt(const QString &text, int min, int *value)
{
    bool ok = false;
    *value = text.toInt(&ok);
    return ok && *value >= min;
}

} // namespace

// *options is filled step by step, so after a false return it may hold some of the new values and
// must not be used. On success *message is untouched and *exitCode still holds the 2 set for
// errors; both mean something only when the result is false.
bool parseSimOptions(const QStringList &arguments, SimOptions *options, QString *message,
                     int *exitCode)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(Description);
    // With this mode -link reads as --link. Qt's default would take it as the bundled short
    // options l, i, n and k.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({"h", "help"}, "Shows this help.");
    const QCommandLineOption version({"V", "version"}, "Shows the version.");
    const QCommandLineOption link("link",
                                  "Also makes PATH a symbolic link to the device "
                                  "(replaces an existing link, never a file).",
                                  "PATH");
    const QCommandLineOption banner(
        "banner", "Start-up text instead of the default; \\n separates lines.", "TEXT");
    const QCommandLineOption noBanner("no-banner", "Prints no start-up text.");
    const QCommandLineOption bannerOnOpen(
        "banner-on-open", "Each time a console opens the device: discards output it has not "
                          "read and prints the start-up text again.");
    // The default "0" goes through the same number check as a typed value, so the code that
    // fetches it needs no isSet test.
    const QCommandLineOption bps("bps",
                                 "Line speed in bytes per second; 0 (default) is as fast "
                                 "as the pseudo-terminal takes it. 960 is about 9600 baud.",
                                 "N", "0");
    const QCommandLineOption flood(
        "flood",
        "At start, writes MIB mebibytes (fractions allowed) of call records, CR LF lines of 72 to "
        "82 bytes (the last two fill up the size), as fast as the line takes them, then the line "
        "'FLOOD END <bytes> BYTES FNV1A "
        "<hash>' (hash: 32-bit FNV-1a of the bytes before it, 8 upper-case hex digits), and the "
        "same line on stdout. No start-up text is printed in this mode. The exchange then goes "
        "on serving unless --flood-exit is given.",
        "MIB");
    const QCommandLineOption floodExit(
        "flood-exit", "After the flood, waits until a console has read every byte, then exits.");
    // The default is declared here, so value() yields it when the option is absent, and the help
    // text has to be kept in step with it by hand.
    const QCommandLineOption password(
        "password", "Password accepted after 'sl ol N.' (default: vexa).", "TEXT", "vexa");
    const QCommandLineOption noLoginQuestion(
        "no-login-question", "'sl ol N.' is answered without the PASSWORD? question.");
    const QCommandLineOption requireLogin(
        "require-login", "Refuses force, mw, gr and gw with E3 until a log-on succeeded.");
    const QCommandLineOption cos("cos",
                                 "Seeds the per-extension cells (class of service 2200+SID, "
                                 "status CF29+SID, call mode 3A00+SID) from a cos.dat "
                                 "file; force ext nr then knows only its extensions.",
                                 "FILE");
    const QCommandLineOption dump(
        "load-dump",
        "Loads memory from a text file of dump lines (address at positions 2-5, "
        "16 bytes at 8, 12, ... 68), such as a saved table file; repeatable.",
        "FILE");
    const QCommandLineOption silent("silent", "Echoes keys but never answers.");
    const QCommandLineOption error("error",
                                   "Answers every force, mw, gr and gw with an error line "
                                   "'**RC nnnn E7 COMMAND REJECTED' instead of its reply.");
    const QCommandLineOption garbage(
        "garbage", "Puts 16 bytes of line noise (no line ends) before every Nth answer.", "N");
    const QCommandLineOption drop(
        "drop", "Leaves out the last line (completion or question) of every Nth answer.", "N");
    const QCommandLineOption exitWithParent(
        "exit-with-parent", "Ends when the process that started it ends (for tests).");
    const QCommandLineOption pageBreak(
        "page-break",
        "Inside a memory dump, prints a short line '-- PAGE --' after every N dump lines, as a "
        "printer-paged exchange does.",
        "N");
    // An option must be added before parse() runs, or the parser reports it as unknown.
    parser.addOption(pageBreak);
    parser.addOptions({help, version, link, banner, noBanner, bannerOnOpen, bps, flood, floodExit,
                       password, noLoginQuestion, requireLogin, cos, dump, silent, error, garbage,
                       drop, exitWithParent});
    // Trunk options.
    const QCommandLineOption unequipped(
        "unequipped-trunks",
        "Comma-separated trunk numbers that answer force trk nr with "
        "'**RC nnnn E6 TRUNK NOT EQUIPPED'.",
        "LIST");
    const QCommandLineOption trace("trace",
                                   "Appends every command line received (blanks simplified, "
                                   "ending in '.') to FILE, one per line, as it arrives.",
                                   "FILE");
    parser.addOptions({unequipped, trace});
    // Fault reports, for the alarm watch.
    const QCommandLineOption faults(
        "faults",
        "Every SECONDS seconds (fractions allowed) prints a fault report among its other output, "
        "on a line of its own (CR LF before and after) such as 'ALM 12 TRUNK GR 00 DOWN' (four "
        "kinds in turn), and the same line on stdout after 'FAULT '.",
        "SECONDS");
    const QCommandLineOption floodFaults(
        "flood-faults", "With --flood, every Nth line of the flood is a fault report.", "N");
    parser.addOptions({faults, floodFaults});

    *exitCode = 2;
    // Only the file name is kept, so /usr/bin/pbxsim gives "pbxsim". The fallback serves an empty
    // argument list.
    const QString program = QFileInfo(arguments.value(0, "pbxsim")).fileName();
    // parse() only reports failure, where process() would print and exit by itself. That leaves
    // the choice of stream and exit code to main.
    if (!parser.parse(arguments)) {
        // Worded as the console and Linemap word it.
        const QStringList unknown = parser.unknownOptionNames();
        // The parser returns unknown names without their dashes, so they are put back by length:
        // "x" is shown as "-x" and "foo" as "--foo". Other errors, such as a missing value, have
        // no unknown name and use the parser's own text.
        const QString what =
            unknown.isEmpty()
                ? parser.errorText()
                : QStringLiteral("unknown option %1%2")
                      .arg(unknown.first().size() == 1 ? "-" : "--", unknown.first());
        *message = program + ": " + what + " (see " + program + " --help)\n";
        return false;
    }
    // Help and version come before the value checks, so "--help --bps x" still prints the help. An
    // unknown option beside --help has already failed above.
    if (parser.isSet(help)) {
        *message = parser.helpText();
        *exitCode = 0;
        return false;
    }
    if (parser.isSet(version)) {
        *message = VersionText(QFileInfo(arguments.value(0, "pbxsim")).fileName());
        *exitCode = 0;
        return false;
    }
    // From here on the messages carry no program name; main puts it in front.
    if (!parser.positionalArguments().isEmpty()) {
        *message = "unexpected argument: " + parser.positionalArguments().first() + "\n";
        return false;
    }
    SimOptions &o = *options;
    o.link = parser.value(link);
    // Without --banner the default set in SimOptions stays. An empty TEXT replaces it too, since
    // isSet is what counts. The characters \n are passed on as typed; nothing here turns them into
    // line ends.
    if (parser.isSet(banner))
        o.banner = parser.value(banner).toLocal8Bit();
    o.noBanner = parser.isSet(noBanner);
    o.bannerOnOpen = parser.isSet(bannerOnOpen);
    if (!parseInt(parser.value(bps), 0, &o.bytesPerSecond)) {
        *message = "--bps needs a whole number of bytes per second, 0 or more\n";
        return false;
    }
    if (parser.isSet(flood)) {
        bool ok = false;
        o.floodMiB = parser.value(flood).toDouble(&ok);
        // Zero is refused because main takes floodMiB above 0 as the sign that a flood was asked
        // for. The upper limit of 4096 MiB is 4294967296 bytes, more than 32 bits hold, so the
        // size needs a 64-bit count.
        if (!ok || o.floodMiB <= 0 || o.floodMiB > 4096) {
            *message = "--flood needs a size in MiB above 0 and at most 4096\n";
            return false;
        }
    }
    // Accepted without --flood as well, where it has no effect: main looks at it only after a
    // flood has finished.
    o.floodExit = parser.isSet(floodExit);
    o.exchange.password = parser.value(password).toLocal8Bit();
    o.exchange.askLoginQuestion = !parser.isSet(noLoginQuestion);
    o.exchange.requireLogin = parser.isSet(requireLogin);
    o.cosFile = parser.value(cos);
    // values() keeps each occurrence in command-line order, which is the order main loads the
    // files in.
    o.dumpFiles = parser.values(dump);
    o.exchange.silent = parser.isSet(silent);
    o.exchange.errorReplies = parser.isSet(error);
    // These counts have no default value, so isSet is tested first: the empty string of an absent
    // option would fail the number check. When absent, the field keeps the value ExchangeOptions
    // gave it.
    if (parser.isSet(garbage) && !parseInt(parser.value(garbage), 1, &o.exchange.garbageEvery)) {
        *message = "--garbage needs a whole number, 1 or more\n";
        return false;
    }
    if (parser.isSet(drop) && !parseInt(parser.value(drop), 1, &o.exchange.dropEvery)) {
        *message = "--drop needs a whole number, 1 or more\n";
        return false;
    }
    o.exitWithParent = parser.isSet(exitWithParent);
    if (parser.isSet(pageBreak) &&
        !parseInt(parser.value(pageBreak), 1, &o.exchange.pageBreakEvery)) {
        *message = "--page-break needs a whole number of lines, 1 or more\n";
        return false;
    }
    // An absent option gives an empty string and so no rounds of the loop. Empty parts are dropped
    // and blanks trimmed: "5, 12,,7" gives 5, 12 and 7. A part made only of blanks is not empty to
    // split() and is refused as not a number.
    for (const QString &t : parser.value(unequipped).split(',', Qt::SkipEmptyParts)) {
        int n = 0;
        if (!parseInt(t.trimmed(), 0, &n) || n > 9999) {
            *message = "--unequipped-trunks needs trunk numbers 0 to 9999, separated by commas\n";
            return false;
        }
        o.exchange.unequippedTrunks << n;
    }
    o.traceFile = parser.value(trace);
    if (parser.isSet(faults)) {
        bool ok = false;
        o.faultSeconds = parser.value(faults).toDouble(&ok);
        // The limits suit main's conversion to whole milliseconds in an int: 0.01 becomes 10 and
        // 86400 becomes 86400000. Zero is left to mean no fault reports.
        if (!ok || o.faultSeconds < 0.01 || o.faultSeconds > 86400) {
            *message = "--faults needs an interval in seconds, 0.01 to 86400\n";
            return false;
        }
    }
    // Used by main only when it builds the flood source, so without --flood the value is checked
    // and then ignored.
    if (parser.isSet(floodFaults) && !parseInt(parser.value(floodFaults), 1, &o.floodFaultEvery)) {
        *message = "--flood-faults needs a whole number of lines, 1 or more\n";
        return false;
    }
    return true;
}
