#pragma once
// MetaKey.ini: one 67-byte record per meta key, no header, record 1 first.
// Each record holds three length-prefixed strings of fixed capacity: the
// name (20), the command (40) and the CR flag (4, "^M" or empty). The
// program writes 42 records (2814 bytes); filler bytes are written as 0 and
// ignored when read.

#include <QByteArray>
#include <QList>
#include <QString>

struct MetaKeyRecord {
    QByteArray name;    // button caption
    QByteArray command; // text sent to the exchange
    QByteArray cr;      // "^M": a carriage return follows the command

    bool operator==(const MetaKeyRecord &) const = default;
};

inline constexpr int MetaKeyCount = 42;
inline constexpr int MetaKeyRecordSize = 67;
inline constexpr int MetaKeyNameCapacity = 20;
inline constexpr int MetaKeyCommandCapacity = 40;
inline constexpr int MetaKeyCrCapacity = 4;

// Each field cut to its capacity.
QByteArray EncodeMetaKeyRecord(const MetaKeyRecord &record);
// record must hold MetaKeyRecordSize bytes. A length byte larger than its
// field's capacity is taken as the capacity, so a damaged record never reads
// into the next field.
MetaKeyRecord DecodeMetaKeyRecord(const char *record);

struct MetaKeyIniLoad {
    bool found = false;
    // The whole records of the file, in order: record j is grid row j. Rows
    // beyond the last record keep what they hold.
    QList<MetaKeyRecord> records;
    // Set when the file could not be read, or its length is not a multiple
    // of 67 (the whole records before the damage are still returned).
    QString error;
};

MetaKeyIniLoad LoadMetaKeyIni(const QString &path);

// Writes rows 1 to 42 from rows[0] to rows[41]; rows the list lacks are
// written empty. Empty on success, else the error text.
QString SaveMetaKeyIni(const QString &path, const QList<MetaKeyRecord> &rows);
