/*
 * Checks the simulated exchange's memory image and its flood generator without running the
 * program. The memory is filled in three ways, by single bytes, by a class-of-service file and by
 * a saved dump, and is read back by address or as a formatted dump line. Files for the loaders are
 * written to a temporary directory by one shared helper. The flood test joins the generated blocks
 * until an empty one comes, then checks the size, the closing checksum line and the shape of the
 * lines. Each test builds its own objects, so no state passes between them.
 */
#include "ExchangeMemory.h"
#include "FloodSource.h"
#include "RoutingTables.h"
#include "TablesFixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// The file is closed and flushed when f goes out of scope, so a loader can read the returned path
// at once. The path is good only while dir lives, because QTemporaryDir removes its content when
// it is destroyed.
QString writeFile(const QTemporaryDir &dir, const char *name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}

TEST(ExchangeMemory, DumpLineColumnsAreWhereTheConsoleReadsThem)
{
    ExchangeMemory memory;
    for (int i = 0; i < 16; ++i)
        memory.setByte(quint16(0xC71A + i), quint8(0xA0 + i));
    const QByteArray line = memory.dumpLine(0xC71A);
    ASSERT_EQ(line.size(), 69);
    // Positions counted from 1: address at 2-5, byte k at 8 + 4k.
    EXPECT_EQ(line.mid(1, 4), "C71A");
    // The values start at A0, so number() gives two digits without padding. Byte 15 is at index 7
    // + 60 = 67 and ends the 69 characters.
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(line.mid(7 + 4 * k, 2), QByteArray::number(0xA0 + k, 16).toUpper()) << k;
    EXPECT_EQ(line.mid(68 - 1, 2), "AF");

    quint16 address = 0;
    std::array<quint8, 16> bytes{};
    ASSERT_TRUE(ExchangeMemory::parseDumpLine(line, &address, &bytes));
    EXPECT_EQ(address, 0xC71A);
    EXPECT_EQ(bytes[15], 0xAF);
}

TEST(ExchangeMemory, DumpLineWrapsAtTheEndOfMemory)
{
    ExchangeMemory memory;
    memory.setByte(0xFFFF, 0x12);
    memory.setByte(0x0000, 0x34);
    // The second byte comes from 0xFFFF + 1, which must wrap to address 0000.
    const QByteArray line = memory.dumpLine(0xFFFF);
    EXPECT_EQ(line.mid(1, 4), "FFFF");
    EXPECT_EQ(line.mid(7, 2), "12");
    EXPECT_EQ(line.mid(11, 2), "34");
}

TEST(ExchangeMemory, RoutingTablesHoldTheSampleTables)
{
    ExchangeMemory memory;
    ASSERT_EQ(std::size(RoutingTables::Tables), std::size(TablesFixture::Tables));
    for (size_t i = 0; i < std::size(RoutingTables::Tables); ++i) {
        const auto &t = RoutingTables::Tables[i];
        // Each table must fill whole dump lines of 16 bytes: 5C75 to 5CB4 is 0x40 bytes, so 4
        // lines.
        EXPECT_EQ((t.last - t.first + 1) % 16, 0) << t.name;
        const QByteArray bytes = TablesFixture::Bytes(int(i));
        // Fatal on purpose, since the loop below indexes bytes by the table's own range.
        ASSERT_EQ(bytes.size(), t.last - t.first + 1) << t.name;
        for (int a = t.first; a <= t.last; ++a)
            ASSERT_EQ(memory.byte(quint16(a)), quint8(bytes[a - t.first])) << t.name;
    }
    // A spot check against the dump form: group 5 of T5691 sends with table 3.
    EXPECT_EQ(memory.dumpLine(0x5C75).mid(7 + 4 * 5, 2), "37");
}

TEST(ExchangeMemory, CosFileSeedsTheThreeCellsOfEachExtension)
{
    QTemporaryDir dir;
    const QString path =
        writeFile(dir, "cos.dat", "0007\t2201\r\n0345\t2345\r\n\r\nbad line\r\n99999\tZZZZ\r\n");
    ExchangeMemory memory;
    QString error;
    // Loading succeeds although the file has an empty line, a line without a number and one with a
    // bad address; these are skipped, which leaves two extensions.
    ASSERT_TRUE(memory.loadCos(path, &error)) << qPrintable(error);
    EXPECT_EQ(memory.extensionCount(), 2);
    quint16 sid = 0;
    ASSERT_TRUE(memory.findExtension(345, &sid));
    // The offset comes from the address in the second column, not from the number: 0x2345 - 0x2200
    // = 0x145. The same offset then finds the status cell at 0xD06E and the call mode cell at
    // 0x3B45.
    EXPECT_EQ(sid, 0x145);
    EXPECT_EQ(memory.byte(0x2345), ExchangeMemory::seedCos(345));
    EXPECT_EQ(memory.byte(0xCF29 + 0x145), ExchangeMemory::StatusInService);
    EXPECT_EQ(memory.byte(0x3A00 + 0x145), ExchangeMemory::seedCallMode(345));
    EXPECT_FALSE(memory.findExtension(346, &sid));

    EXPECT_FALSE(memory.loadCos(dir.filePath("missing.dat"), &error));
    EXPECT_TRUE(error.contains("missing.dat"));
}

TEST(ExchangeMemory, DumpFileLoadsItsLinesAndSkipsTheRest)
{
    ExchangeMemory source;
    for (int i = 0; i < 32; ++i)
        source.setByte(quint16(0x5C75 + i), quint8(i * 7));
    QTemporaryDir dir;
    const QString path =
        writeFile(dir, "T5691.txt",
                  "gr cd1 5c75 5cb4.\r\n" + source.dumpLine(0x5C75) + "\r\n" +
                      source.dumpLine(0x5C85) + "\r\nshort line\r\n**RC 0001 E0\r\n");
    ExchangeMemory memory;
    QString error;
    // The result counts the dump lines taken. The echoed command, the short line and the
    // completion line do not count and do not make the load fail.
    EXPECT_EQ(memory.loadDump(path, &error), 2);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(memory.byte(quint16(0x5C75 + i)), quint8(i * 7)) << i;
}

TEST(FloodSource, BodyHasTheExactSizeAndTheMarkerItsChecksum)
{
    // With and without a fault report every third line.
    for (int faultEvery : {0, 3})
        for (qint64 size : {1LL, 2LL, 100LL, 83LL, 165LL, 164LL, 70000LL, 1048576LL}) {
            SCOPED_TRACE(faultEvery);
            FloodSource flood(size);
            flood.setFaultEvery(faultEvery);
            QByteArray all;
            for (QByteArray block = flood.next(); !block.isEmpty(); block = flood.next())
                all += block;
            // The marker must start exactly at offset size, so the body is neither short nor too
            // long by a single byte.
            const qsizetype marker = all.lastIndexOf("FLOOD END ");
            ASSERT_EQ(marker, size) << size;
            const QByteArray body = all.left(marker);
            EXPECT_EQ(all.mid(marker), "FLOOD END " + QByteArray::number(size) + " BYTES FNV1A " +
                                           QByteArray::number(FloodSource::fnv1a(body), 16)
                                               .toUpper()
                                               .rightJustified(8, '0') +
                                           "\r\n");
            EXPECT_TRUE(flood.finished());
            // A body of one byte has no room for a CR LF pair.
            if (size < 2)
                continue;
            EXPECT_TRUE(body.endsWith("\r\n")) << size;
            const QList<QByteArray> lines = body.left(body.size() - 2).split('\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                const QByteArray l = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
                // Console code looks for these endings to find a completion or a question, so
                // flood text must not imitate them.
                ASSERT_FALSE(l.endsWith("E0") || l.endsWith('?') || l.contains("**RC")) << l.data();
                if (i + 2 < lines.size()) { // the last two lines fill up the size
                    ASSERT_TRUE(l.size() >= 70 && l.size() <= 80) << l.size();
                    // Testing faultEvery first avoids a remainder by zero. With 3, the lines at
                    // index 2, 5, 8 and so on are the reports.
                    ASSERT_EQ(l.startsWith("ALM "), faultEvery > 0 && (i + 1) % faultEvery == 0)
                        << i;
                }
            }
        }
}

} // namespace
