#pragma once
// The trunk table: the exchange's trunks as the operator describes them
// (direction, device, channel and trunk number), kept in Trunk.dat and edited
// on the settings page (StringGrid2). The trunk panel picks trunks from it
// through three linked check lists: directions, their devices, their
// channels.
//
// Trunk.dat holds 150 records of 68 bytes, no header, one per table row:
//   offset  0  Direction  length byte (0..20) + 20 bytes
//   offset 21  Device     length byte (0..30) + 30 bytes
//   offset 52  Channel    length byte (0..10) + 10 bytes
//   offset 63  Trunk      length byte (0..4)  +  4 bytes
// Texts are single-byte (code page 1251) and cut to their field when written;
// filler bytes are written as 0 and ignored when read.
//
// A channel item carries the trunk number of its own row, so what is sent is
// never guessed from the item's text.

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>

struct TrunkRow {
    QByteArray Direction;
    QByteArray Device;
    QByteArray Channel;
    QByteArray Trunk;

    bool operator==(const TrunkRow &) const = default;
};

inline constexpr int TrunkTableRows = 150;
inline constexpr int TrunkRecordSize = 68;
inline constexpr int TrunkDirectionCapacity = 20;
inline constexpr int TrunkDeviceCapacity = 30;
inline constexpr int TrunkChannelCapacity = 10;
inline constexpr int TrunkNumberCapacity = 4;
inline const QString TrunkDatName = QStringLiteral("Trunk.dat");

// Each field cut to its capacity.
QByteArray EncodeTrunkRecord(const TrunkRow &row);
// record holds TrunkRecordSize bytes. A length byte beyond its field's
// capacity is taken as the capacity: a damaged record never reads into the
// next field.
TrunkRow DecodeTrunkRecord(const char *record);

struct TrunkDatLoad {
    bool found = false;
    // The whole records of the file, at most 150; record j is table row j.
    QList<TrunkRow> rows;
    // The file could not be read.
    QString error;
    // The file was read, but a partial last record was ignored or it holds
    // more than 150 records; the text names the file.
    QString warning;
};

TrunkDatLoad LoadTrunkDat(const QString &path);
// The records of a file's first bytes (at most 150 records and one record
// more, which tells that more trunks follow); name is used in the warnings.
TrunkDatLoad ParseTrunkDat(const QByteArray &data, const QString &name);
// Writes rows 1 to 150 from rows[0] to rows[149]; rows the list lacks are
// written as empty records. The old file is replaced only by a complete new
// one. Empty on success, else the error text.
QString SaveTrunkDat(const QString &path, const QList<TrunkRow> &rows);

// Why row r as typed into the settings grid cannot be saved: a field longer
// than its capacity (it would be cut without a word, and two devices that
// differ only after their 30th character would merge), or a Trunk that is
// neither empty nor 1 to 4 decimal digits ("12345" would be kept as 1234,
// and the next oos would take trunk 1234 out of service). The text names
// the row and the column. Empty when the row can be saved as it stands.
QString TrunkRowRefusal(int r, const TrunkRow &row);

// One item of the channel check list.
struct TrunkChannelItem {
    QByteArray text;   // Device + "  " + Channel + "  - " + Trunk
    QByteArray device; // the row's Device, for checking by device
    QByteArray trunk;  // the row's Trunk field
    int row = 0;       // table row, 1..150
};

class TrunkTable
{
public:
    // Row r from 1 to 150; others read empty and are not written.
    TrunkRow row(int r) const;
    void setRow(int r, const TrunkRow &row);
    QList<TrunkRow> rows() const { return QList<TrunkRow>(rows_.begin(), rows_.end()); }

    // Reads Trunk.dat into rows 1, 2, ...; rows the file does not reach keep
    // what they hold. A missing file changes nothing.
    TrunkDatLoad load(const QString &path);

    // Distinct directions, in order of first appearance, up to the first row
    // with an empty Direction.
    QList<QByteArray> directions() const;
    // Distinct devices of the given directions (direction by direction, rows
    // in order up to the first row with an empty Device).
    QList<QByteArray> devices(const QList<QByteArray> &checkedDirections) const;
    // One item per row of the given directions, in the same order.
    QList<TrunkChannelItem> channels(const QList<QByteArray> &checkedDirections) const;

private:
    std::array<TrunkRow, TrunkTableRows> rows_{};
};

namespace TrunkOperation
{
enum Kind { Oos = 0, Ins = 1, Monitor = 2, OosIns = 3 };
// The radio group's captions, by index.
const char *Caption(int kind);
} // namespace TrunkOperation

struct TrunkJob {
    QList<QByteArray> items;
    QString error; // set when the start must be refused
    bool ok() const { return error.isEmpty(); }
};

// The job for the checked channel items, in list order. An item whose row
// has no trunk number (1 to 4 decimal digits) refuses the whole start with a
// text naming it: a wrong trunk must never be taken out of service.
//   oos      force trk nr N oos.Trunk N
//   ins      force trk nr N ins.Trunk N
//   monitor  mw T cd4 ADDR.Trunk N   (ADDR = AE6A + N; tasks from task to 7)
//   oos/ins  the oos item, then the ins item, for each trunk
TrunkJob BuildTrunkJob(int operation, const QList<TrunkChannelItem> &checked, int task);

// The one item that ends monitoring of a task.
QByteArray TrunkMonitorStopItem(int task);
// Label27 while a trunk job runs.
QString TrunkStartedText(int operation);
