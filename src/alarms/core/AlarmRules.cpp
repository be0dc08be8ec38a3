#include "alarms/core/AlarmRules.h"

#include "common/core/Cp1251.h"
#include "common/core/TextUtils.h"
#include "settings/core/SettingsFileIo.h"
#include "viewers/core/ArchiveText.h"

#include <QStringDecoder>
#include <algorithm>
#include <optional>

#include <QDir>
#include <QRegularExpression>

namespace
{

struct SeverityInfo {
    const char *name;
    quint32 rgb;
};
// The rows must stay in the order of AlarmSeverity, because the enum value is the index: Major is
// 1 and finds {"Major", 0xffa040}. AlarmSeverityFromName turns the index back into the enum.
constexpr SeverityInfo Severities[AlarmSeverityCount] = {
    {"Critical", 0xff5050}, {"Major", 0xffa040}, {"Minor", 0xffff60}, {"Warning", 0x80d0ff}};

// Accepts exactly one character, so an empty field or " 1" fails. On failure *value is left as it
// was.
bool flag(const QByteArray &field, bool *value)
{
    if (field == "1" || field == "0") {
        *value = field == "1";
        return true;
    }
    return false;
}

constexpr char Utf8Bom[] = "\xef\xbb\xbf";

// Whether the bytes are UTF-8 rather than code page 1251: a byte order mark,
// or valid UTF-8 throughout with at least one multi-byte sequence (text in
// code page 1251 with Cyrillic letters is almost never valid UTF-8: its
// letters are not followed by the bytes 0x80-0xBF that UTF-8 continues with).
bool isUtf8(const QByteArray &bytes)
{
    if (bytes.startsWith(Utf8Bom))
        return true;
    bool high = false;
    for (char c : bytes)
        if (uchar(c) >= 0x80) {
            high = true;
            break;
        }
    if (!high)
        return false;
    QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = d.decode(bytes);
    return !d.hasError();
}

// A file in UTF-16 (as some editors save "Unicode"), by its byte order mark
// or by the NUL of every other byte of plain text, as UTF-8; else empty.
QByteArray utf16AsUtf8(const QByteArray &bytes)
{
    std::optional<QStringDecoder::Encoding> enc;
    qsizetype skip = 0;
    if (bytes.startsWith("\xff\xfe"))
        enc = QStringDecoder::Utf16LE, skip = 2;
    else if (bytes.startsWith("\xfe\xff"))
        enc = QStringDecoder::Utf16BE, skip = 2;
    else {
        // Plain text has no NUL: a NUL in every few characters, all on the
        // same side of their pairs, is the high (or low) half of UTF-16.
        qsizetype evenNul = 0, oddNul = 0;
        const qsizetype n = std::min<qsizetype>(bytes.size() & ~qsizetype(1), 512);
        for (qsizetype i = 0; i < n; ++i)
            if (bytes[i] == 0)
                ++(i % 2 ? oddNul : evenNul);
        if (oddNul * 4 >= n / 2 && evenNul == 0 && n >= 4)
            enc = QStringDecoder::Utf16LE;
        else if (evenNul * 4 >= n / 2 && oddNul == 0 && n >= 4)
            enc = QStringDecoder::Utf16BE;
    }
    if (!enc)
        return {};
    QStringDecoder d(*enc, QStringDecoder::Flag::Stateless);
    return QString(d.decode(bytes.mid(skip))).toUtf8();
}

} // namespace

QString AlarmSeverityName(AlarmSeverity s)
{
    return QString::fromLatin1(Severities[int(s)].name);
}

const char *AlarmSeverityLatin1(AlarmSeverity s)
{
    return Severities[int(s)].name;
}

quint32 AlarmSeverityRgb(AlarmSeverity s)
{
    return Severities[int(s)].rgb;
}

bool AlarmSeverityFromName(const QByteArray &name, AlarmSeverity *s)
{
    // The comparison is exact: "major" is unknown, and *s then stays untouched.
    for (int i = 0; i < AlarmSeverityCount; ++i)
        if (name == Severities[i].name) {
            *s = AlarmSeverity(i);
            return true;
        }
    return false;
}

QString AlarmRuleProblem(const AlarmRule &rule)
{
    if (rule.text.isEmpty())
        return QStringLiteral("the text is empty");
    if (rule.text.contains('^') || rule.text.contains('\r') || rule.text.contains('\n'))
        return QStringLiteral("the text holds \"^\", CR or LF (a regular expression can write the "
                              "start of the line as \\A)");
    if (rule.regex) {
        const QRegularExpression re(DecodeCp1251(rule.text));
        if (!re.isValid())
            return QStringLiteral("the regular expression is not valid (%1 at position %2)")
                .arg(re.errorString())
                .arg(re.patternErrorOffset() + 1);
        if (re.match(QString()).hasMatch())
            return QStringLiteral("the regular expression matches every line (it matches an "
                                  "empty text)");
    }
    return {};
}

AlarmsDecode DecodeAlarmsIni(const QByteArray &file)
{
    AlarmsDecode d;
    const QByteArray fromUtf16 = utf16AsUtf8(file);
    d.utf16 = !fromUtf16.isEmpty();
    d.utf8 = d.utf16 || isUtf8(file);
    const ArchiveText text(d.utf16                              ? fromUtf16
                           : d.utf8 && file.startsWith(Utf8Bom) ? file.mid(3)
                                                                : file);
    for (int i = 0; i < text.lineCount(); ++i) {
        const QByteArray raw(text.line(i).constData(), text.lineLength(i));
        if (raw.trimmed().isEmpty())
            continue; // a blank line a hand edit left is no rule and no damage
        QByteArray line = raw;
        bool ok = true;
        // A file in the code page may still hold a line in UTF-8 (one added
        // from a UTF-8 terminal): as read, its text could never match, and
        // it would block every later Save; it is read as UTF-8 and written
        // back in the code page.
        if (d.utf8 || isUtf8(raw)) {
            const QString t = QString::fromUtf8(raw);
            line = EncodeCp1251(t);
            ok = DecodeCp1251(line) == t; // a character the code page lacks
        }
        AlarmRule r;
        ok = ok && line.count('^') >= 5;
        if (ok) {
            r.text = ExtractFields(line, 1, 1, '^');
            ok = flag(ExtractFields(line, 2, 1, '^'), &r.regex) &&
                 flag(ExtractFields(line, 3, 1, '^'), &r.matchCase) &&
                 AlarmSeverityFromName(ExtractFields(line, 4, 1, '^'), &r.severity) &&
                 flag(ExtractFields(line, 5, 1, '^'), &r.notify) && AlarmRuleProblem(r).isEmpty();
        }
        if (!ok) {
            d.damagedLines << i + 1;
            d.leftOut << raw;
            continue;
        }
        if (d.rules.size() == AlarmsMaxRules) {
            d.tooMany = true;
            d.leftOut << raw;
            continue;
        }
        d.rules << r;
    }
    return d;
}

bool EncodeAlarmsIni(const QList<AlarmRule> &rules, QByteArray &out, int &badRow, QString &problem)
{
    out.clear();
    badRow = 0;
    problem.clear();
    if (rules.size() > AlarmsMaxRules) {
        badRow = AlarmsMaxRules + 1;
        problem = QStringLiteral("no more than %1 rules can be kept").arg(AlarmsMaxRules);
        return false;
    }
    for (int i = 0; i < rules.size(); ++i) {
        const AlarmRule &r = rules[i];
        problem = AlarmRuleProblem(r);
        // A text that is valid UTF-8 as it stands would be read back as UTF-8.
        if (problem.isEmpty() && isUtf8(r.text))
            problem = QStringLiteral("the text would read back as UTF-8, not as code page 1251");
        if (!problem.isEmpty()) {
            badRow = i + 1;
            out.clear();
            return false;
        }
        out += r.text + '^' + (r.regex ? "1" : "0") + '^' + (r.matchCase ? "1" : "0") + '^' +
               Severities[int(r.severity)].name + '^' + (r.notify ? "1" : "0") + "^\r\n";
    }
    return true;
}

QString AlarmRulesRefusal(const QList<AlarmRule> &rules)
{
    // A trial encoding; only its verdict is used and the bytes are dropped.
    QByteArray out;
    int bad = 0;
    QString problem;
    if (EncodeAlarmsIni(rules, out, bad, problem))
        return {};
    return QStringLiteral("Alarm rule %1: %2. Nothing was saved.").arg(bad).arg(problem);
}

AlarmsLoad LoadAlarmsIni(const QString &path)
{
    AlarmsLoad l;
    l.path = path;
    const SettingsFileRead f = ReadSettingsFile(path, AlarmsMaxFileBytes);
    l.found = f.found;
    if (!f.error.isEmpty()) {
        l.warning = f.error + QStringLiteral(". The console watches for no alarms.");
        return l;
    }
    QByteArray data = f.data;
    const bool cut = f.size > AlarmsMaxFileBytes;
    if (cut) // the last line read is most likely cut short
        data.truncate(data.lastIndexOf('\n') + 1);
    const AlarmsDecode d = DecodeAlarmsIni(data);
    l.rules = d.rules;
    l.leftOut = d.leftOut;
    l.cut = cut;
    QStringList why;
    if (cut)
        why << QStringLiteral("it is larger than %1 KiB and only its start was read")
                   .arg(AlarmsMaxFileBytes / 1024);
    if (d.tooMany)
        why << QStringLiteral("it holds more than %1 rules").arg(AlarmsMaxRules);
    if (!d.damagedLines.isEmpty()) {
        QStringList nums;
        for (int i = 0; i < d.damagedLines.size() && i < 10; ++i)
            nums << QString::number(d.damagedLines[i]);
        if (d.damagedLines.size() > 10)
            nums << QStringLiteral("...");
        why << QStringLiteral("%1 damaged %2 (%3) %4 left out")
                   .arg(d.damagedLines.size())
                   .arg(d.damagedLines.size() == 1 ? "line" : "lines")
                   .arg(nums.join(QStringLiteral(", ")))
                   .arg(d.damagedLines.size() == 1 ? "was" : "were");
    }
    if (!why.isEmpty())
        l.warning = QStringLiteral("The alarm rules file %1 could not be read whole: %2. The "
                                   "console watches with the %3 rules it could read.")
                        .arg(QDir::toNativeSeparators(path), why.join(QStringLiteral("; ")))
                        .arg(l.rules.size());
    return l;
}

QString AlarmsSaveRefusal(const AlarmsLoad &read, const QList<AlarmRule> &rules)
{
    if (rules == read.rules)
        return {};
    const QString bad = AlarmRulesRefusal(rules);
    if (!bad.isEmpty())
        return bad;
    if (read.cut)
        return QStringLiteral("The alarm rules file %1 is larger than %2 KiB and only its start "
                              "was read: a Save would lose its end. Shorten it by hand first. "
                              "Nothing was saved.")
            .arg(QDir::toNativeSeparators(read.path))
            .arg(AlarmsMaxFileBytes / 1024);
    return {};
}

QString SaveChangedAlarmsIni(AlarmsLoad &read, const QList<AlarmRule> &rules)
{
    if (rules == read.rules)
        return {}; // not edited: the file stays as it is, byte for byte
    const QString refusal = AlarmsSaveRefusal(read, rules);
    if (!refusal.isEmpty())
        return refusal;
    QByteArray bytes;
    int bad = 0;
    QString problem;
    EncodeAlarmsIni(rules, bytes, bad, problem);
    for (const QByteArray &line : read.leftOut)
        bytes += line + "\r\n";
    const QString err = WriteSettingsFile(read.path, bytes);
    if (err.isEmpty()) {
        read.rules = rules;
        read.found = true;
    }
    return err;
}

QString SaveAlarmsIni(const QString &path, const QList<AlarmRule> &rules)
{
    QByteArray bytes;
    int bad = 0;
    QString problem;
    if (!EncodeAlarmsIni(rules, bytes, bad, problem))
        return AlarmRulesRefusal(rules);
    return WriteSettingsFile(path, bytes);
}
