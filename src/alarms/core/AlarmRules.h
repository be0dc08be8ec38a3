#pragma once
// The alarm watch's rules, kept in Alarms.ini in the working folder: one
// rule per line (CR LF), five fields each closed by "^":
//   text^regex^case^severity^notify^
// text      what to look for in a completed line (code page 1251), never empty
// regex     "1": the text is a regular expression; "0": a plain text
// case      "1": upper and lower case must match; "0": they need not
// severity  one of Critical, Major, Minor, Warning
// notify    "1": a desktop notice while the console is not the active window
//
// Lines end as in the archive viewer (CR LF, CR CR LF, LF or a lone CR). A
// file in UTF-8 (with or without its byte order mark, as editors write it)
// is read as such: a text the code page lacks cannot come from the exchange,
// so a rule holding one is a damaged line.
//
// Reading never stops the console: a line that does not hold a whole rule
// (missing fields, an unknown severity, a flag other than 0 or 1, an empty
// text, a regular expression that does not compile) is left out, and a file
// larger than MaxFileBytes is read up to that size only; either gives one
// warning naming the file, and the watch runs with the rules it could read.
// Saving refuses, naming the row, what would not read back the same. The
// settings page writes the file only when its rules changed, and keeps the
// lines that were left out (after the rules, as they stood); a file read
// only in part is not written over.

#include <QByteArray>
#include <QList>
#include <QString>

// The short fixed list, most severe first.
enum class AlarmSeverity { Critical = 0, Major = 1, Minor = 2, Warning = 3 };
constexpr int AlarmSeverityCount = 4;

// "Critical", "Major", "Minor", "Warning".
QString AlarmSeverityName(AlarmSeverity s);
const char *AlarmSeverityLatin1(AlarmSeverity s);
// The colour a matching line is painted in, 0xRRGGBB (black text on it
// reads on the black terminal and on the white archive alike).
quint32 AlarmSeverityRgb(AlarmSeverity s);
// The severity of its name as written in the file; false when unknown.
bool AlarmSeverityFromName(const QByteArray &name, AlarmSeverity *s);

struct AlarmRule {
    QByteArray text;
    bool regex = false;
    bool matchCase = false;
    AlarmSeverity severity = AlarmSeverity::Major;
    bool notify = true;
    bool operator==(const AlarmRule &) const = default;
};

inline const QString AlarmsIniName = QStringLiteral("Alarms.ini");

// Larger files are read up to here; more rules than MaxRules are left out.
constexpr qint64 AlarmsMaxFileBytes = 64 * 1024;
constexpr int AlarmsMaxRules = 200;

struct AlarmsDecode {
    QList<AlarmRule> rules;
    QList<int> damagedLines; // 1-based line numbers left out
    bool tooMany = false;    // rules beyond AlarmsMaxRules were left out
    // The lines left out (damaged, beyond the limit), as they stand in the file.
    QList<QByteArray> leftOut;
    bool utf8 = false;  // the file was read as UTF-8 (or UTF-16, through UTF-8)
    bool utf16 = false; // the file was read as UTF-16
};
AlarmsDecode DecodeAlarmsIni(const QByteArray &file);

// Why a rule cannot be saved (empty when it can): an empty text, "^", CR or
// LF in the text, or a regular expression that does not compile (with the
// reason and the place).
QString AlarmRuleProblem(const AlarmRule &rule);
// The file's bytes; on a rule that cannot be saved, false with badRow
// (1-based) and problem set, and out empty.
bool EncodeAlarmsIni(const QList<AlarmRule> &rules, QByteArray &out, int &badRow, QString &problem);
// What Save refuses, naming the row; empty when every rule can be saved.
QString AlarmRulesRefusal(const QList<AlarmRule> &rules);

struct AlarmsLoad {
    bool found = false;
    QList<AlarmRule> rules;
    QString warning;           // one text naming the file, empty when all was read
    QList<QByteArray> leftOut; // lines not read as rules, kept by a Save
    bool cut = false;          // only the file's start was read
    QString path;
};
AlarmsLoad LoadAlarmsIni(const QString &path);
// What the settings page's Save of these rules refuses for a file read as
// `read`: a rule that cannot be saved, or a change to a file read only in
// part (its end would be lost). Empty when the Save may go ahead.
QString AlarmsSaveRefusal(const AlarmsLoad &read, const QList<AlarmRule> &rules);
// The settings page's Save: writes the file only when the rules differ from
// those read, with the lines left out at reading kept after them; `read`
// then holds the rules written. Empty on success (or nothing to write).
QString SaveChangedAlarmsIni(AlarmsLoad &read, const QList<AlarmRule> &rules);
// Writes the file whole (replaced atomically). Empty on success, else the
// refusal or the failure for the operator; nothing is written then.
QString SaveAlarmsIni(const QString &path, const QList<AlarmRule> &rules);
