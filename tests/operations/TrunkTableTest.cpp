// The trunk table: Trunk.dat as stored, the check lists built from it, and
// the trunk jobs.

#include "TestFiles.h"

#include "common/core/Cp1251.h"
#include "operations/core/TrunkTable.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// Checks the trunk table at three levels: the lists of directions, devices and channels drawn from
// its rows, the command items built from chosen channels, and the fixed-size records of Trunk.dat.
// The channel items that the table returns are what BuildTrunkJob takes, so the job tests make
// such items by hand and need no table. The file tests write records to a temporary directory and
// load them back, whole, cut short or too many. Table rows count from 1, while loaded rows are
// list positions from 0.
TrunkTable tableOf(const QList<TrunkRow> &rows)
{
    TrunkTable t;
    for (int i = 0; i < rows.size(); ++i)
        t.setRow(i + 1, rows[i]);
    return t;
}

// Builds a channel item with the same text layout the table produces, for example "A  1  - 7". The
// defaults let a test name only the trunk number when the rest does not matter.
TrunkChannelItem item(const QByteArray &trunk, const QByteArray &device = "A",
                      const QByteArray &channel = "1", int row = 1)
{
    return TrunkChannelItem{device + "  " + channel + "  - " + trunk, device, trunk, row};
}

} // namespace

TEST(TrunkTable, DirectionsDevicesAndChannelsInRowOrder)
{
    const TrunkTable t = tableOf({{"North", "A1", "1", "10"},
                                  {"South", "B", "1", "20"},
                                  {"North", "A12", "2", "11"},
                                  {"North", "A1", "3", "12"}});
    EXPECT_EQ(t.directions(), (QList<QByteArray>{"North", "South"}));
    // A1 stands in two rows but is listed once, and A12 stays a device of its own although it
    // begins with A1.
    EXPECT_EQ(t.devices({"North"}), (QList<QByteArray>{"A1", "A12"}));
    const QList<TrunkChannelItem> ch = t.channels({"North"});
    ASSERT_EQ(ch.size(), 3);
    EXPECT_EQ(ch[0].text, "A1  1  - 10");
    EXPECT_EQ(ch[1].text, "A12  2  - 11");
    // The row is the place in the table, not in the list: the third North channel comes from row
    // 4, because row 2 belongs to South.
    EXPECT_EQ(ch[2].row, 4);
    EXPECT_EQ(ch[2].trunk, "12");
    // Checked in list order: South first, then North.
    EXPECT_EQ(t.channels({"South", "North"}).first().device, "B");
}

TEST(TrunkTable, ListsStopAtTheFirstEmptyCell)
{
    const TrunkTable t =
        tableOf({{"North", "A", "1", "1"}, {"", "", "", ""}, {"West", "C", "1", "3"}});
    EXPECT_EQ(t.directions(), (QList<QByteArray>{"North"}));
    // The blank second row ends the search, so West in row 3 is not found even when asked for by
    // name.
    EXPECT_EQ(t.channels({"West"}).size(), 0);
}

TEST(TrunkJob, CommandsOfEachOperation)
{
    using namespace TrunkOperation;
    const QList<TrunkChannelItem> two{item("7"), item("12")};
    // An item is the command up to its full stop followed directly by the label for the panel.
    EXPECT_EQ(BuildTrunkJob(Oos, two, 0).items,
              (QList<QByteArray>{"force trk nr 7 oos.Trunk 7", "force trk nr 12 oos.Trunk 12"}));
    EXPECT_EQ(BuildTrunkJob(Ins, {item("7")}, 0).items,
              (QList<QByteArray>{"force trk nr 7 ins.Trunk 7"}));
    EXPECT_EQ(BuildTrunkJob(OosIns, two, 0).items,
              (QList<QByteArray>{"force trk nr 7 oos.Trunk 7", "force trk nr 7 ins.Trunk 7",
                                 "force trk nr 12 oos.Trunk 12", "force trk nr 12 ins.Trunk 12"}));
    // Monitor from task 5: tasks 5, 6, 7, and the fourth trunk is left out.
    EXPECT_EQ(BuildTrunkJob(Monitor, {item("12"), item("1"), item("9999"), item("3")}, 5).items,
              (QList<QByteArray>{"mw 5 cd4 AE76.Trunk 12", "mw 6 cd4 AE6B.Trunk 1",
                                 "mw 7 cd4 D579.Trunk 9999"}));
    EXPECT_EQ(TrunkMonitorStopItem(3), "mw 3 cd4.Stoping mw 3");
}

TEST(TrunkJob, ARowWithoutATrunkNumberRefusesTheStart)
{
    // The old rule read digits from the item's last characters, so the
    // channel digit of an empty-trunk row went out as a trunk number.
    for (const QByteArray &bad :
         {QByteArray(""), QByteArray("  "), QByteArray("T1"), QByteArray("12345")}) {
        // The first item is valid on purpose: one bad row must refuse the whole job, not just drop
        // its own command. The bad numbers are an empty one, blanks, one with a letter and one of
        // five digits.
        const TrunkJob job =
            BuildTrunkJob(TrunkOperation::Oos, {item("5"), item(bad, "Kiev", "ch 7", 9)}, 0);
        EXPECT_FALSE(job.ok()) << bad.constData();
        EXPECT_TRUE(job.items.isEmpty());
        // The message must let the operator find the row, so it carries device, channel and row
        // number.
        EXPECT_TRUE(job.error.contains("Kiev  ch 7")) << job.error.toStdString();
        EXPECT_TRUE(job.error.contains("row 9"));
    }
}

TEST(TrunkDat, RoundTripWithCyrillicCutAtTheByteLimit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Trunk.dat");
    QList<TrunkRow> rows(TrunkTableRows);
    // This code page uses one byte per letter, so a cut at 20 bytes keeps 20 whole letters and
    // cannot split one.
    const QByteArray longCyrillic =
        EncodeCp1251(QString::fromUtf8("Направление на Харьков через Полтаву"));
    // Direction, channel and trunk are each longer than their fields. The eleven channel digits
    // are cut to ten and the five trunk digits to four.
    rows[0] = {longCyrillic, EncodeCp1251(QString::fromUtf8("Устройство")), "12345678901", "12345"};
    rows[149] = {"Last", "Z", "9", "150"};
    ASSERT_TRUE(SaveTrunkDat(path, rows).isEmpty());
    const QByteArray bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), TrunkTableRows * TrunkRecordSize);
    // Each text field starts with its length byte. The one at offset 0 belongs to the direction,
    // the one at 63 to the trunk, and both hold the length after the cut.
    EXPECT_EQ(quint8(bytes[0]), 20);
    EXPECT_EQ(quint8(bytes[63]), 4);

    const TrunkDatLoad load = LoadTrunkDat(path);
    EXPECT_TRUE(load.error.isEmpty() && load.warning.isEmpty());
    ASSERT_EQ(load.rows.size(), TrunkTableRows);
    EXPECT_EQ(load.rows[0].Direction, longCyrillic.left(20));
    EXPECT_EQ(DecodeCp1251(load.rows[0].Direction), QString::fromUtf8("Направление на Харьк"));
    EXPECT_EQ(load.rows[0].Channel, "1234567890");
    EXPECT_EQ(load.rows[0].Trunk, "1234");
    EXPECT_EQ(load.rows[149], (TrunkRow{"Last", "Z", "9", "150"}));
    // A row left empty when saving comes back empty, with no filler characters in it.
    EXPECT_EQ(load.rows[1], TrunkRow{});
}

TEST(TrunkDat, DamagedFilesAreReadAsFarAsTheyGoAndReported)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Trunk.dat");

    // Oversized length bytes are clamped to the field.
    QByteArray rec = EncodeTrunkRecord({"North", "A", "1", "7"});
    // The stored lengths claim 200 and 99 characters where the fields have room for 20 and 4.
    // Unclamped, the reads would run into the neighbouring fields or past the record.
    rec[0] = char(200);
    rec[63] = char(99);
    const TrunkRow clamped = DecodeTrunkRecord(rec.constData());
    // The length byte decides, not the text: the result has 20 bytes although only the five of
    // "North" were stored.
    EXPECT_EQ(clamped.Direction.size(), 20);
    EXPECT_EQ(clamped.Trunk.size(), 4);

    // A partial last record is ignored with a warning naming the file.
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(EncodeTrunkRecord({"North", "A", "1", "7"}) + QByteArray(30, 'x'));
    }
    TrunkDatLoad load = LoadTrunkDat(path);
    EXPECT_EQ(load.rows.size(), 1);
    EXPECT_TRUE(load.warning.contains(path)) << load.warning.toStdString();

    // More than 150 records: the first 150 are used, and the operator is
    // told that the next Save keeps only those. 150 records and a partial
    // tail are no 151st trunk.
    const struct {
        // Each case is a number of whole records, a number of extra bytes and the text the warning
        // must contain; a null pointer means that no warning may appear.
        int records;
        int tail;
        const char *warning;
    } beyond[] = {{152, 0,
                   "more than 150 trunks; only the first 150 are used, and the next "
                   "Save of the settings keeps only those."},
                  {151, 0, "more than 150 trunks"},
                  {150, 67, "ends with a partial record"},
                  {150, 1, "ends with a partial record"},
                  {150, 0, nullptr}};
    for (const auto &c : beyond) {
        {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            // Trunk numbers count from 0, so the 150th record holds 149, and that must be the last
            // row loaded however many follow.
            for (int i = 0; i < c.records; ++i)
                f.write(EncodeTrunkRecord({"D", "E", "1", QByteArray::number(i)}));
            f.write(QByteArray(c.tail, 'x'));
        }
        load = LoadTrunkDat(path);
        // A partial tail costs no whole record: all 150 rows are there in each case.
        EXPECT_EQ(load.rows.size(), TrunkTableRows) << c.records << "+" << c.tail;
        EXPECT_EQ(load.rows.last().Trunk, "149");
        if (c.warning)
            EXPECT_TRUE(load.warning.contains(c.warning))
                << c.records << "+" << c.tail << ": " << load.warning.toStdString();
        else
            EXPECT_EQ(load.warning, "");
    }

    // Rows the file does not reach keep what the table holds.
    TrunkTable t = tableOf({{"a", "b", "c", "1"}, {"x", "y", "z", "2"}});
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // A single record, so the load can replace row 1 but has nothing for row 2.
        f.write(EncodeTrunkRecord({"North", "A", "1", "7"}));
    }
    t.load(path);
    EXPECT_EQ(t.row(1).Direction, "North");
    EXPECT_EQ(t.row(2).Direction, "x");
    // A missing file changes nothing.
    EXPECT_FALSE(t.load(dir.filePath("missing.dat")).found);
    // Still the value from the load before, not the "a" the table was built with.
    EXPECT_EQ(t.row(1).Direction, "North");
}
