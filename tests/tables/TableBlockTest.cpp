// The catalogue, the dump-line parser, the block check and the table files.

#include "tables/core/TableBlock.h"
#include "QtPrinters.h"
#include "TablesTestSupport.h"
#include "tables/core/TableFile.h"
#include "tables/core/TrunkGroupNames.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace TablesTest;
using Status = TableBlock::Block::Status;

TEST(TableCatalogue, CommandsTitlesAndTimeouts)
{
    EXPECT_EQ(TableCatalogue::CommandToSend(0), "gr cd1 bb2a c729.");
    EXPECT_EQ(TableCatalogue::Title(0), "Table T6251");
    EXPECT_EQ(TableCatalogue::CommandToSend(3), "gr cd1 5C75 5CB4.");
    EXPECT_EQ(TableCatalogue::Title(3), "Table T5691");
    EXPECT_STREQ(TableCatalogue::Info(1).itemText,
                 "T5731 - TRUNK GROUP ALTERNATE TRUNK GROUP AND SEND TABLE NUMBER");
    // The T6271 default is 60 ticks although its factor is 2.
    EXPECT_EQ(TableCatalogue::Info(4).defaultTimeout, 60);
    EXPECT_EQ(TableCatalogue::Info(4).timeoutFactor, 2);
    for (const TableInfo &t : TableCatalogue::Tables)
        EXPECT_EQ(QByteArray(t.itemText).left(5), QByteArray(t.name));
}

TEST(DumpLine, DataLinesAndTheirBytes)
{
    const QByteArray good =
        DumpLine(0xC71A, QByteArray::fromHex("00112233445566778899aabbccddeeff"));
    std::array<quint8, 16> b{};
    ASSERT_TRUE(TableBlock::ParseDataBytes(good, b));
    EXPECT_EQ(b[0], 0x00);
    EXPECT_EQ(b[10], 0xAA);
    EXPECT_EQ(b[15], 0xFF);
    EXPECT_EQ(TableBlock::LineAddress(good), QByteArrayView("C71A"));

    struct Case {
        const char *name;
        QByteArray line;
        bool data;
        bool parses;
    };
    QByteArray lower = good;
    lower.replace(7, 2, "ab");
    QByteArray notHex = good;
    notHex[40] = 'G';
    const Case cases[] = {
        {"61 characters: a data line without all fields", good.left(61), true, false},
        {"68 characters: the last field cut", good.left(68), true, false},
        {"60 characters: a short line", good.left(60), false, false},
        {"lower-case digits are hexadecimal", lower, true, true},
        {"a letter that is no digit", notHex, true, false},
        {"empty", QByteArray(), false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TableBlock::IsDataLine(c.line), c.data) << c.name;
        EXPECT_EQ(TableBlock::ParseDataBytes(c.line, b), c.parses) << c.name;
    }
}

namespace
{

TableBlock::Block FromList(int index, const QList<QByteArray> &lines, int lowest, int last)
{
    return TableBlock::FromExchange(
        TableCatalogue::Info(index), [&](int i) -> const QByteArray & { return lines.at(i); },
        lowest, last);
}

} // namespace

TEST(TableBlock, FromTheExchangeSkipsShortLinesButNeverShifts)
{
    QList<QByteArray> lines = DumpLines(TableCatalogue::T5731);
    lines.insert(4, "-- PAGE --");
    lines.prepend("gr cd1 6575 65f4.");
    const TableBlock::Block b = FromList(TableCatalogue::T5731, lines, 1, int(lines.size()) - 1);
    ASSERT_TRUE(b.valid());
    EXPECT_EQ(b.bytes, TablesFixture::Bytes(TableCatalogue::T5731));
    EXPECT_EQ(b.lines.size(), 8);

    // A line lost on the way: the block is refused, not shifted by 16 bytes.
    QList<QByteArray> lost = DumpLines(TableCatalogue::T5731);
    lost.removeAt(3);
    EXPECT_EQ(FromList(TableCatalogue::T5731, lost, 0, int(lost.size()) - 1).status,
              Status::NotFound);
}

TEST(TableBlock, FromTheExchangeNeverReadsAboveTheCommand)
{
    // An older dump of the same table stands on the screen; the new reply
    // holds only its last lines (a cleared or short screen).
    QList<QByteArray> screen = DumpLines(TableCatalogue::T5691);
    screen << "**RC 0001 E0"
           << ">gr cd1 5C75 5CB4.";
    const int lineAtSend = int(screen.size());
    screen << DumpLines(TableCatalogue::T5691).mid(2);
    const int last = int(screen.size()) - 1;
    EXPECT_EQ(FromList(TableCatalogue::T5691, screen, lineAtSend, last).status, Status::NotFound);
    // Nothing below line 0 either.
    EXPECT_EQ(FromList(TableCatalogue::T5691, screen, -5, 1).status, Status::NotFound);
}

TEST(TableBlock, ConversionErrorNamesTheLine)
{
    QList<QByteArray> lines = DumpLines(TableCatalogue::T5691);
    lines[1][20] = 'x';
    const TableBlock::Block b = FromList(TableCatalogue::T5691, lines, 0, 3);
    EXPECT_EQ(b.status, Status::ConversionError);
    EXPECT_EQ(b.badLine, lines[1]);
}

TEST(TableBlock, FromAFile)
{
    const TableInfo &t = TableCatalogue::Info(TableCatalogue::T6251);
    const QList<QByteArray> block = DumpLines(TableCatalogue::T6251);

    // A day's capture: the dump in the middle, then a one-line read of the
    // same last address, which closes no valid block.
    QList<QByteArray> day;
    day << "05-03-26 capture"
        << ">gr cd1 bb2a c729."
        << "";
    day << block << "**RC 0004 E0"
        << ""
        << ">gr cd1 C71A."
        << "";
    day << DumpLine(0xC71A, QByteArray(16, '\x55')) << "**RC 0005 E0"
        << ">";
    TableBlock::Block b = TableBlock::FromFileLines(t, day);
    ASSERT_TRUE(b.valid());
    EXPECT_EQ(b.bytes, TablesFixture::Bytes(TableCatalogue::T6251));

    // The address of the closing line is compared exactly: lower case is not
    // the table.
    QList<QByteArray> lower = block;
    lower.last().replace(1, 4, "c71a");
    EXPECT_EQ(TableBlock::FromFileLines(t, lower).status, Status::NotFound);
    // Too few lines before the closing line, and an empty file.
    EXPECT_EQ(TableBlock::FromFileLines(t, block.mid(1)).status, Status::NotFound);
    EXPECT_EQ(TableBlock::FromFileLines(t, {}).status, Status::NotFound);
}

TEST(TableFile, AtomicWriteWithCrLfAndTheLowerCaseFolder)
{
    QTemporaryDir work;
    const QString path = TableFile::WritePath(work.path(), "T5691");
    EXPECT_TRUE(path.endsWith("/Tables/T5691.txt"));
    const QList<QByteArray> lines = DumpLines(TableCatalogue::T5691);
    ASSERT_EQ(TableFile::Write(path, lines), QString());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_EQ(text, Joined(lines));
    EXPECT_EQ(text.count("\r\n"), 4);

    // An unwritable place is reported and the old file stays.
    const QString blocked = work.filePath("Tables/T5691.txt/inside.txt");
    EXPECT_FALSE(TableFile::Write(blocked, lines).isEmpty());

    // A folder in lower case, as older copies made it, is still read.
    QTemporaryDir old;
    WriteFile(old.filePath("tables/T6101.txt"), Joined(DumpLines(TableCatalogue::T6101)));
    EXPECT_EQ(TableFile::ReadPath(old.path(), "T6101"), old.filePath("tables/T6101.txt"));
    EXPECT_EQ(TableFile::ReadPath(old.path(), "T5691"), old.filePath("Tables/T5691.txt"));
}

TEST(TrunkGroupNames, SixtyFourSlotsWhateverTheFileHolds)
{
    TrunkGroupNames names;
    names.loadFromText("Central\r\n\r\nSouth\r\n");
    EXPECT_EQ(names.name(0), "Central");
    EXPECT_TRUE(names.hasLine(1));
    EXPECT_EQ(names.nameOrFree(1), "Free");
    EXPECT_FALSE(names.hasLine(3));
    EXPECT_EQ(names.name(63), QByteArray());
    EXPECT_EQ(names.name(64), QByteArray());
    EXPECT_EQ(names.name(-1), QByteArray());
    EXPECT_EQ(names.names().size(), 64);

    QByteArray many;
    for (int i = 0; i < 70; ++i)
        many += "g" + QByteArray::number(i) + "\n";
    names.loadFromText(many);
    EXPECT_EQ(names.name(63), "g63");

    QTemporaryDir dir;
    const QString path = TrunkGroupNames::PathIn(dir.path());
    EXPECT_FALSE(names.load(path));
    EXPECT_FALSE(names.loaded());
    names.setNames({"", "", "Two\r\nlines", "\xC0\xE1\xE2"});
    ASSERT_EQ(names.save(path), QString());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // Two empty lines, the name on one line, the CP1251 bytes as they are,
    // and 64 lines in all.
    EXPECT_TRUE(text.startsWith("\r\n\r\nTwo lines\r\n\xC0\xE1\xE2\r\n"));
    EXPECT_EQ(text.count("\r\n"), 64);
    TrunkGroupNames back;
    ASSERT_TRUE(back.load(path));
    EXPECT_EQ(back.name(2), "Two lines");
    EXPECT_EQ(back.name(3), "\xC0\xE1\xE2");
}
