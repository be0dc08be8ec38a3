#include "telnet/core/TelnetIni.h"
#include "common/core/SaveFile.h"

#include "common/core/TextUtils.h"

#include <QFile>
#include <QSaveFile>

const QByteArray TelnetMarkSet("    X");

bool IsTelnetMarkSet(const QByteArray &cell)
{
    return cell == TelnetMarkSet;
}

QByteArray ToggledTelnetMark(const QByteArray &cell)
{
    // A near miss such as "X" without the blanks counts as not set, so toggling it gives the full
    // mark.
    return IsTelnetMarkSet(cell) ? QByteArray(" ") : TelnetMarkSet;
}

QList<TelnetEntry> DecodeTelnetIni(const QByteArray &file)
{
    QList<TelnetEntry> rows;
    for (const QByteArray &line : TextFileLines(file))
        rows << TelnetEntry{ExtractFields(line, 1, 1, '^'), ExtractFields(line, 2, 1, '^'),
                            ExtractFields(line, 3, 1, '^'), ExtractFields(line, 4, 1, '^'),
                            ExtractFields(line, 5, 1, '^')};
    return rows;
}

namespace
{
bool storable(const QByteArray &cell)
{
    return !cell.contains('^') && !cell.contains('\r') && !cell.contains('\n');
}
} // namespace

bool EncodeTelnetIni(const QList<TelnetEntry> &rows, QByteArray &out, int &badRow)
{
    out.clear();
    badRow = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const TelnetEntry &r = rows[i];
        // This test comes before the check for separators, so a nameless row with "^" in its port
        // is skipped and does not block the save.
        if (r.name.isEmpty() || !IsIPv4Address(r.host))
            continue;
        for (const QByteArray *cell : {&r.name, &r.host, &r.port, &r.crlf, &r.echo})
            if (!storable(*cell)) {
                // Skipped rows count too: if rows[0] is left out and rows[1] is bad, badRow is 2,
                // the row the operator sees in the grid.
                badRow = i + 1;
                out.clear();
                return false;
            }
        out += r.name + '^' + r.host + '^' + r.port + '^' + r.crlf + '^' + r.echo + "^\r\n";
    }
    return true;
}

QList<TelnetEntry> LoadTelnetIni(const QString &path, bool *exists, QString *error)
{
    QFile f(path);
    const bool there = f.exists();
    if (exists)
        *exists = there;
    // A missing file gives an empty list and leaves error untouched, so the caller should start
    // with an empty error text.
    if (!there)
        return {};
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QString("Cannot read %1: %2").arg(path, f.errorString());
        return {};
    }
    return DecodeTelnetIni(f.readAll());
}

QString SaveTelnetIni(const QString &path, const QList<TelnetEntry> &rows)
{
    QByteArray bytes;
    int bad = 0;
    if (!EncodeTelnetIni(rows, bytes, bad))
        return QString("Row %1 of the connection list holds \"^\", CR or LF in a cell; "
                       "telnet.ini was not saved.")
            .arg(bad);
    QSaveFile f(path);
    if (const QString why = SaveFileBytes(f, bytes); !why.isEmpty())
        return QString("Cannot write %1: %2").arg(path, why);
    return {};
}
