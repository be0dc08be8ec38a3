/*
 * Converts meta-key rows to and from fixed 67-byte records. Loading keeps the whole records even
 * when the length is wrong and reports the damage beside them; saving builds the full image in
 * memory before writing it in one call.
 */
#include "settings/core/MetaKeyFile.h"

#include "settings/core/SettingsFileIo.h"

#include <QDir>

namespace
{

// Rows past the grid's 42 are never shown, so reading stops there.
constexpr qint64 MaxMetaKeyBytes = qint64(MetaKeyCount) * MetaKeyRecordSize;

// Writes a length byte and then the text. out must already reach past the field, and bytes after
// the text keep their zero fill.
void putField(QByteArray &out, qsizetype offset, const QByteArray &text, int capacity)
{
    const qsizetype n = qMin<qsizetype>(text.size(), capacity);
    out[offset] = char(n);
    for (qsizetype i = 0; i < n; ++i)
        out[offset + 1 + i] = text[i];
}

QByteArray getField(const char *record, int offset, int capacity)
{
    // Through uchar a length byte of 200 stays 200 and is cut to the capacity, where a signed char
    // would make it negative.
    const int n = qMin(int(uchar(record[offset])), capacity);
    return QByteArray(record + offset + 1, n);
}

} // namespace

QByteArray EncodeMetaKeyRecord(const MetaKeyRecord &r)
{
    QByteArray out(MetaKeyRecordSize, '\0');
    // Each offset is the previous one plus a length byte and the capacity: 0 + 1 + 20 = 21, 21 + 1
    // + 40 = 62, and 62 + 1 + 4 = 67 ends the record.
    putField(out, 0, r.name, MetaKeyNameCapacity);
    putField(out, 21, r.command, MetaKeyCommandCapacity);
    putField(out, 62, r.cr, MetaKeyCrCapacity);
    return out;
}

MetaKeyRecord DecodeMetaKeyRecord(const char *record)
{
    return {getField(record, 0, MetaKeyNameCapacity), getField(record, 21, MetaKeyCommandCapacity),
            getField(record, 62, MetaKeyCrCapacity)};
}

MetaKeyIniLoad LoadMetaKeyIni(const QString &path)
{
    MetaKeyIniLoad r;
    const SettingsFileRead file = ReadSettingsFile(path, MaxMetaKeyBytes);
    r.found = file.found;
    r.error = file.error;
    if (!file.found || !file.error.isEmpty())
        return r;
    // The division drops a partial tail: 200 bytes give 2 records and leave 66 bytes over, which
    // sets the error below.
    const qsizetype whole = file.data.size() / MetaKeyRecordSize;
    for (qsizetype j = 0; j < whole; ++j)
        r.records.append(DecodeMetaKeyRecord(file.data.constData() + j * MetaKeyRecordSize));
    if (file.size % MetaKeyRecordSize != 0)
        r.error = QStringLiteral("%1 is %2 bytes long, which is not a whole number of "
                                 "%3-byte meta-key records; its last record is damaged")
                      .arg(QDir::toNativeSeparators(path))
                      .arg(file.size)
                      .arg(MetaKeyRecordSize);
    return r;
}

QString SaveMetaKeyIni(const QString &path, const QList<MetaKeyRecord> &rows)
{
    QByteArray out;
    out.reserve(MaxMetaKeyBytes);
    for (int j = 0; j < MetaKeyCount; ++j)
        out += EncodeMetaKeyRecord(j < rows.size() ? rows[j] : MetaKeyRecord{});
    return WriteSettingsFile(path, out);
}
