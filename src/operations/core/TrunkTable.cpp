#include "operations/core/TrunkTable.h"
#include "common/core/SaveFile.h"

#include "common/core/Cp1251.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace
{

// A length byte sits at offset and the text starts one byte later, so a field takes capacity + 1
// bytes and the next one starts right behind it: 21 + 1 + 30 = 52 for Channel, and 63 + 1 + 4 = 68
// ends the record.
struct Field {
    int offset;
    int capacity;
};
constexpr Field DirectionField{0, TrunkDirectionCapacity};
constexpr Field DeviceField{21, TrunkDeviceCapacity};
constexpr Field ChannelField{52, TrunkChannelCapacity};
constexpr Field TrunkField{63, TrunkNumberCapacity};

// Writes only the length byte and the text. The bytes behind a short text keep their value, so the
// record must arrive zero-filled.
void put(QByteArray &record, Field f, const QByteArray &text)
{
    const QByteArray cut = text.left(f.capacity);
    record[f.offset] = char(cut.size());
    for (int i = 0; i < cut.size(); ++i)
        record[f.offset + 1 + i] = cut[i];
}

QByteArray get(const char *record, Field f)
{
    // The quint8 cast matters where char is signed: a byte of 0xFF would otherwise become -1, and
    // QByteArray takes a negative length as "read up to a zero byte". With the cast it is 255,
    // which is cut to the capacity.
    const int length = qMin(int(quint8(record[f.offset])), f.capacity);
    return QByteArray(record + f.offset + 1, length);
}

bool isDecimal(const QByteArray &s)
{
    // Without this test an empty text would pass the loop and count as a number.
    if (s.isEmpty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

QByteArray EncodeTrunkRecord(const TrunkRow &row)
{
    QByteArray record(TrunkRecordSize, '\0');
    put(record, DirectionField, row.Direction);
    put(record, DeviceField, row.Device);
    put(record, ChannelField, row.Channel);
    put(record, TrunkField, row.Trunk);
    return record;
}

TrunkRow DecodeTrunkRecord(const char *record)
{
    // The values go in by position, so this order must match the member order of TrunkRow.
    return TrunkRow{get(record, DirectionField), get(record, DeviceField),
                    get(record, ChannelField), get(record, TrunkField)};
}

TrunkDatLoad ParseTrunkDat(const QByteArray &data, const QString &name)
{
    TrunkDatLoad load;
    load.found = true;
    constexpr qsizetype Room = qsizetype(TrunkTableRows) * TrunkRecordSize;
    // Limits the loop to 150 * 68 = 10200 bytes. The loop condition also drops a partial tail: 200
    // bytes give records at 0 and 68, while one at 136 would end at 204 and is skipped.
    const qsizetype used = qMin(data.size(), Room);
    for (qsizetype at = 0; at + TrunkRecordSize <= used; at += TrunkRecordSize)
        load.rows << DecodeTrunkRecord(data.constData() + at);
    // A 151st whole record is a trunk the table has no room for; a shorter
    // tail after the 150th is a partial record like any other.
    if (data.size() >= Room + TrunkRecordSize)
        load.warning = QStringLiteral("%1 holds more than %2 trunks; only the first %2 are used, "
                                      "and the next Save of the settings keeps only those.")
                           .arg(name, QString::number(TrunkTableRows));
    else if (data.size() % TrunkRecordSize != 0)
        load.warning =
            QStringLiteral("%1 ends with a partial record, which was ignored.").arg(name);
    return load;
}

TrunkDatLoad LoadTrunkDat(const QString &path)
{
    QFile f(path);
    // A missing file is not an error: found stays false and both texts stay empty.
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly)) {
        TrunkDatLoad load;
        // found tells an unreadable file from a missing one, so it is set although no rows are
        // returned.
        load.found = true;
        load.error = QStringLiteral("Cannot read %1: %2").arg(path, f.errorString());
        return load;
    }
    // Only the records the table has room for are read (and one record
    // more, to know whether more trunks follow), whatever the file's size.
    const qint64 want = qint64(TrunkTableRows + 1) * TrunkRecordSize;
    const QByteArray data = f.read(want);
    // A read that stops early counts as a failure, not as a shorter table. The smaller of both
    // sizes is compared because a full file has 10200 bytes, less than the 10268 asked for.
    if (data.size() < qMin(f.size(), want)) {
        TrunkDatLoad load;
        load.found = true;
        load.error = QStringLiteral("Cannot read %1: %2").arg(path, f.errorString());
        return load;
    }
    return ParseTrunkDat(data, path);
}

QString SaveTrunkDat(const QString &path, const QList<TrunkRow> &rows)
{
    QByteArray bytes;
    bytes.reserve(TrunkTableRows * TrunkRecordSize);
    for (int i = 0; i < TrunkTableRows; ++i)
        bytes += EncodeTrunkRecord(i < rows.size() ? rows[i] : TrunkRow{});
    QSaveFile f(path);
    if (const QString why = SaveFileBytes(f, bytes); !why.isEmpty())
        return QStringLiteral("Cannot write %1: %2").arg(path, why);
    return {};
}

QString TrunkRowRefusal(int r, const TrunkRow &row)
{
    const struct {
        const char *column;
        const QByteArray &text;
        int capacity;
    } fields[] = {{"Direction", row.Direction, TrunkDirectionCapacity},
                  {"Device", row.Device, TrunkDeviceCapacity},
                  {"Channel", row.Channel, TrunkChannelCapacity}};
    const QString where = QStringLiteral("Row %1 of the trunk table, column %2");
    for (const auto &f : fields)
        if (f.text.size() > f.capacity)
            return QStringLiteral("%1, holds %2 characters; the field keeps at most %3. "
                                  "Nothing was saved.")
                .arg(where.arg(r).arg(QLatin1String(f.column)))
                .arg(f.text.size())
                .arg(f.capacity);
    const QByteArray &t = row.Trunk;
    const bool digits =
        std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!t.isEmpty() && (!digits || t.size() > TrunkNumberCapacity))
        return QStringLiteral("%1, holds \"%2\": a trunk number is 1 to 4 decimal digits. "
                              "Nothing was saved.")
            .arg(where.arg(r).arg(QLatin1String("Trunk")), DecodeCp1251(t));
    return {};
}

TrunkRow TrunkTable::row(int r) const
{
    // Callers count rows from 1 and the array counts from 0; the range test comes before the index
    // is formed.
    return r >= 1 && r <= TrunkTableRows ? rows_[size_t(r - 1)] : TrunkRow{};
}

void TrunkTable::setRow(int r, const TrunkRow &row)
{
    if (r >= 1 && r <= TrunkTableRows)
        rows_[size_t(r - 1)] = row;
}

TrunkDatLoad TrunkTable::load(const QString &path)
{
    TrunkDatLoad l = LoadTrunkDat(path);
    // ParseTrunkDat returns at most 150 rows, which keeps the index inside the array. After a read
    // error the list is empty and the table stays as it was.
    for (int i = 0; i < l.rows.size(); ++i)
        rows_[size_t(i)] = l.rows[i];
    return l;
}

QList<QByteArray> TrunkTable::directions() const
{
    QList<QByteArray> out;
    for (const TrunkRow &r : rows_) {
        // The first empty Direction ends the list, so rows below a gap are not offered even when
        // they are filled in.
        if (r.Direction.isEmpty())
            break;
        if (!out.contains(r.Direction))
            out << r.Direction;
    }
    return out;
}

QList<QByteArray> TrunkTable::devices(const QList<QByteArray> &checkedDirections) const
{
    QList<QByteArray> out;
    for (const QByteArray &d : checkedDirections)
        for (const TrunkRow &r : rows_) {
            // An empty Device ends the scan whatever direction its row belongs to. The test must
            // stay ahead of the direction match, or rows below the gap would appear.
            if (r.Device.isEmpty())
                break;
            if (r.Direction == d && !out.contains(r.Device))
                out << r.Device;
        }
    return out;
}

QList<TrunkChannelItem> TrunkTable::channels(const QList<QByteArray> &checkedDirections) const
{
    QList<TrunkChannelItem> out;
    for (const QByteArray &d : checkedDirections)
        for (int i = 0; i < TrunkTableRows; ++i) {
            const TrunkRow &r = rows_[size_t(i)];
            if (r.Device.isEmpty())
                break;
            // Repeated devices and channels are kept, because each row stands for its own trunk. i
            // + 1 is the table row that error texts name.
            if (r.Direction == d)
                out << TrunkChannelItem{r.Device + "  " + r.Channel + "  - " + r.Trunk, r.Device,
                                        r.Trunk, i + 1};
        }
    return out;
}

const char *TrunkOperation::Caption(int kind)
{
    // The order must follow TrunkOperation::Kind, since the kind is used as the index.
    static const char *const captions[] = {"oos", "ins", "monitor", "oos/ins"};
    return kind >= 0 && kind < 4 ? captions[kind] : "";
}

TrunkJob BuildTrunkJob(int operation, const QList<TrunkChannelItem> &checked, int task)
{
    using namespace TrunkOperation;
    TrunkJob job;
    // Every checked item must name its trunk before anything is built.
    for (const TrunkChannelItem &item : checked) {
        // Spaces around the number are tolerated, so a field holding "12 " counts as 12. The
        // second loop trims again to send the same digits that were checked here.
        const QByteArray n = item.trunk.trimmed();
        if (!isDecimal(n) || n.size() > TrunkNumberCapacity) {
            job.error = QStringLiteral("The channel \"%1\" (row %2 of the trunk table) has no "
                                       "trunk number; nothing was started.")
                            .arg(DecodeCp1251(item.text.trimmed()), QString::number(item.row));
            return job;
        }
    }
    auto force = [](const QByteArray &n, const char *what) {
        return "force trk nr " + n + " " + what + ".Trunk " + n;
    };
    int t = task;
    for (const TrunkChannelItem &item : checked) {
        const QByteArray n = item.trunk.trimmed();
        switch (operation) {
        case Oos:
            job.items << force(n, "oos");
            break;
        case Ins:
            job.items << force(n, "ins");
            break;
        case OosIns:
            job.items << force(n, "oos") << force(n, "ins");
            break;
        case Monitor: {
            // Each monitored trunk takes one task number, and 7 is the last. Starting at task 5
            // with four channels gives items for 5, 6 and 7; the fourth is left out without an
            // error.
            if (t > 7)
                return job;
            // Trunk 12 gives AE6A + C = AE76. The largest number, 9999, gives D579, so the address
            // stays at four hex digits.
            const QByteArray address =
                QByteArray::number(n.toInt() + 0xAE6A, 16).toUpper().rightJustified(4, '0');
            job.items << "mw " + QByteArray::number(t) + " cd4 " + address + ".Trunk " + n;
            ++t;
            break;
        }
        // An unknown operation yields a job with no items and no error text.
        default:
            return job;
        }
    }
    return job;
}

QByteArray TrunkMonitorStopItem(int task)
{
    // The task must be the one monitoring was started on; the item names no trunk or address.
    const QByteArray t = QByteArray::number(task);
    return "mw " + t + " cd4.Stoping mw " + t;
}

QString TrunkStartedText(int operation)
{
    return QStringLiteral("Started process \n%1 for trunk.")
        .arg(QString::fromLatin1(TrunkOperation::Caption(operation)));
}
