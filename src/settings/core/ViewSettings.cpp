#include "settings/core/ViewSettings.h"

#include <QDir>
#include <QLockFile>
#include <QSaveFile>

#include <optional>

namespace
{

// A hand-kept file of a few lines: anything larger is not View.ini.
constexpr qint64 MaxViewIniBytes = 1 << 20;
const QByteArray Bom("\xEF\xBB\xBF");

QString viewIniPath(const QString &workDir)
{
    return QDir(workDir).filePath(ViewIniName);
}

// The file's bytes; nothing when it is missing, and an error text when it
// is there but cannot be read as View.ini.
std::optional<QByteArray> readViewIni(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.exists())
        return QByteArray();
    if (!f.open(QIODevice::ReadOnly) || f.size() > MaxViewIniBytes) {
        if (error)
            *error = path + QStringLiteral(": cannot be read as settings");
        return std::nullopt;
    }
    return f.readAll();
}

// One line of the file, its line end left out.
struct IniLine {
    qsizetype begin = 0;
    qsizetype end = 0; // before the CR LF or LF
};

// Where the key's value lies in the file, and where a new key of its group
// goes; the group and key are compared without regard to case.
struct Place {
    qsizetype valueBegin = -1, valueEnd = -1; // the key's value
    qsizetype groupEnd = -1;                  // after the group's last line
};

Place find(const QByteArray &text, const QString &key)
{
    const QByteArray group = key.section(QLatin1Char('/'), 0, 0).toUtf8().toLower();
    const QByteArray name = key.section(QLatin1Char('/'), 1).toUtf8().toLower();
    Place p;
    bool inGroup = false;
    qsizetype pos = text.startsWith(Bom) ? Bom.size() : 0;
    while (pos < text.size()) {
        qsizetype next = text.indexOf('\n', pos);
        next = next < 0 ? text.size() : next + 1;
        qsizetype end = next;
        while (end > pos && (text[end - 1] == '\n' || text[end - 1] == '\r'))
            --end;
        const QByteArray line = text.mid(pos, end - pos).trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            inGroup = line.mid(1, line.size() - 2).trimmed().toLower() == group;
            if (inGroup)
                p.groupEnd = next;
        } else if (inGroup) {
            if (!line.isEmpty())
                p.groupEnd = next;
            const qsizetype eq = text.indexOf('=', pos);
            if (!line.startsWith(';') && !line.startsWith('#') && eq >= 0 && eq < end &&
                text.mid(pos, eq - pos).trimmed().toLower() == name) {
                p.valueBegin = eq + 1;
                p.valueEnd = end;
            }
        }
        pos = next;
    }
    return p;
}

} // namespace

ViewSettings LoadViewSettings(const QString &workDir)
{
    const QByteArray text = readViewIni(viewIniPath(workDir), nullptr).value_or(QByteArray());
    // "true", "1" and "yes" hand-written read as on; anything else as off.
    const auto on = [&text](const QString &key) {
        const Place p = find(text, key);
        if (p.valueBegin < 0)
            return false;
        const QByteArray s = text.mid(p.valueBegin, p.valueEnd - p.valueBegin).trimmed().toLower();
        return s == "true" || s == "1" || s == "yes";
    };
    ViewSettings v;
    v.terminalTimes = on(TerminalTimesKey);
    v.archiveTimes = on(ArchiveTimesKey);
    return v;
}

QString SaveViewSetting(const QString &workDir, const QString &key, bool on)
{
    const QString path = viewIniPath(workDir);
    // Two consoles in one folder switching at once: each keeps the other's.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(5000);
    if (!lock.tryLock(2000))
        return path + (lock.error() == QLockFile::LockFailedError
                           ? QStringLiteral(": cannot be written (in use)")
                           : QStringLiteral(": cannot be written"));
    QString err;
    const std::optional<QByteArray> read = readViewIni(path, &err);
    if (!read)
        return err;
    QByteArray text = *read;
    // Only the key's value changes; every other byte stays as written (a
    // comment, a key added by hand, the line ends, a byte-order mark).
    const QByteArray value = on ? "true" : "false";
    const Place p = find(text, key);
    const QByteArray eol = text.contains("\r\n") ? "\r\n" : "\n";
    if (p.valueBegin >= 0) {
        text.replace(p.valueBegin, p.valueEnd - p.valueBegin, value);
    } else {
        const QByteArray line = key.section(QLatin1Char('/'), 1).toUtf8() + '=' + value + eol;
        if (p.groupEnd >= 0) {
            const bool ended = p.groupEnd > 0 && text[p.groupEnd - 1] == '\n';
            text.insert(p.groupEnd, ended ? line : eol + line);
        } else {
            if (!text.isEmpty() && !text.endsWith('\n'))
                text += eol;
            text += '[' + key.section(QLatin1Char('/'), 0, 0).toUtf8() + ']' + eol + line;
        }
    }
    // Unbuffered, so a short write (a disk full) is seen before the commit
    // puts a cut file in the old one's place.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || f.write(text) != text.size() ||
        !f.commit())
        return path + QStringLiteral(": cannot be written (") + f.errorString() +
               QStringLiteral(")");
    return {};
}
