/*
 * Checks that meta-key rows survive being saved to and loaded from a file of fixed 67-byte
 * records. A local helper builds the expected bytes by hand, so the saved file is compared with
 * something other than the code that wrote it. The same helper makes input files that are short,
 * too long or damaged, which are then loaded through the real reader. The fixture's path, read and
 * write all work on the same named file.
 */
#include "SettingsFolder.h"
#include "settings/core/SettingsFiles.h"

namespace
{

// Each field is a length byte followed by a zero-padded area: name at 0 with 20 bytes, command at
// 21 with 40, cr at 62 with 4, giving 1+20+1+40+1+4 = 67. Nothing is cut here, so callers must
// pass values that fit; a longer name would run over the command's length byte.
QByteArray record(const QByteArray &name, const QByteArray &command, const QByteArray &cr)
{
    QByteArray r(67, '\0');
    r[0] = char(name.size());
    r.replace(1, name.size(), name);
    r[21] = char(command.size());
    r.replace(22, command.size(), command);
    r[62] = char(cr.size());
    r.replace(63, cr.size(), cr);
    return r;
}

} // namespace

using MetaKeyIni = SettingsFolder;

TEST_F(MetaKeyIni, IsFortyTwoRecordsOfSixtySevenBytes)
{
    QList<MetaKeyRecord> rows = {{"Status", "sl ol 5.", "^M"}, {}, {"Dump", "gr cd1 2200.", ""}};
    ASSERT_EQ(SaveMetaKeyIni(path(MetaKeyIniName), rows), "");
    const QByteArray bytes = read(MetaKeyIniName);
    // 42 records of 67 bytes, although only three rows were given.
    ASSERT_EQ(bytes.size(), 2814);
    // The explicit length is needed because the text holds zero bytes, and without it the array
    // would end at the first one.
    const QByteArray first("\x06Status\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
                           "\x08sl ol 5.\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
                           "\0\0\0\0\0"
                           "\x02^M\0\0",
                           67);
    EXPECT_EQ(bytes.left(67), first);
    EXPECT_EQ(bytes.mid(67, 67), QByteArray(67, '\0'));
    EXPECT_EQ(bytes.mid(134, 67), record("Dump", "gr cd1 2200.", ""));
    // The 39 rows not supplied are written as zeros.
    EXPECT_EQ(bytes.mid(201), QByteArray(39 * 67, '\0'));
    EXPECT_EQ(files(), QStringList{MetaKeyIniName});

    const MetaKeyIniLoad back = LoadMetaKeyIni(path(MetaKeyIniName));
    EXPECT_TRUE(back.found);
    EXPECT_EQ(back.error, "");
    ASSERT_EQ(back.records.size(), 42);
    EXPECT_EQ(back.records.mid(0, 3), rows);
}

TEST_F(MetaKeyIni, FieldsAreCutToTheirCapacity)
{
    const QByteArray name25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    const QByteArray command45 = QByteArray(45, 'c');
    QList<MetaKeyRecord> rows(42);
    rows[41] = {name25, command45, "^M^M^"};
    ASSERT_EQ(SaveMetaKeyIni(path(MetaKeyIniName), rows), "");
    // The last row starts at 41 * 67 = 2747. The 25-letter name keeps 20 letters, the command 40
    // of its 45 bytes, and cr 4 of its 5.
    EXPECT_EQ(read(MetaKeyIniName).mid(41 * 67),
              record(name25.left(20), command45.left(40), "^M^M"));
    const MetaKeyIniLoad back = LoadMetaKeyIni(path(MetaKeyIniName));
    ASSERT_EQ(back.records.size(), 42);
    EXPECT_EQ(back.records[41], (MetaKeyRecord{name25.left(20), command45.left(40), "^M^M"}));
}

TEST_F(MetaKeyIni, ReadsTheRecordsThereAre)
{
    write(MetaKeyIniName, record("One", "a.", "^M") + record("Two", "b.", "") +
                              QByteArray(67, '\0') + record("Four", "d.", ""));
    const MetaKeyIniLoad r = LoadMetaKeyIni(path(MetaKeyIniName));
    EXPECT_EQ(r.error, "");
    // A short file is not padded to 42 rows on loading, and the empty third record keeps its place
    // so that "Four" stays at index 3.
    ASSERT_EQ(r.records.size(), 4);
    EXPECT_EQ(r.records[0], (MetaKeyRecord{"One", "a.", "^M"}));
    EXPECT_EQ(r.records[2], MetaKeyRecord{});
    EXPECT_EQ(r.records[3].name, "Four");

    // Records past the grid's 42 rows are not needed.
    QByteArray many;
    for (int j = 1; j <= 50; ++j)
        many += record(QByteArray::number(j), "", "");
    write(MetaKeyIniName, many);
    const MetaKeyIniLoad big = LoadMetaKeyIni(path(MetaKeyIniName));
    EXPECT_EQ(big.error, "");
    ASSERT_EQ(big.records.size(), 42);
    // Names count from 1, so index 41 holds "42" and the last eight records are dropped.
    EXPECT_EQ(big.records[41].name, "42");
}

TEST_F(MetaKeyIni, ADamagedLengthIsReportedAndTheWholeRecordsKept)
{
    write(MetaKeyIniName, record("One", "a.", "") + record("Two", "b.", "") + "tail");
    const MetaKeyIniLoad r = LoadMetaKeyIni(path(MetaKeyIniName));
    EXPECT_TRUE(r.found);
    EXPECT_TRUE(r.error.contains(path(MetaKeyIniName))) << r.error.toStdString();
    // Two records and the four bytes of "tail" make 2 * 67 + 4 = 138.
    EXPECT_TRUE(r.error.contains("138 bytes")) << r.error.toStdString();
    ASSERT_EQ(r.records.size(), 2);
    EXPECT_EQ(r.records[1].name, "Two");
}

TEST_F(MetaKeyIni, ALengthByteBeyondTheFieldReadsOnlyTheField)
{
    QByteArray r = record(QByteArray(20, 'n'), "cmd.", "^M");
    // Each length exceeds its field: 200 over 20, 41 over 40 and 255 over 4. Where char is signed,
    // 200 and 255 are stored as negative values, so the decoder has to read them as unsigned.
    r[0] = char(200);
    r[21] = char(41);
    r[62] = char(255);
    const MetaKeyRecord decoded = DecodeMetaKeyRecord(r.constData());
    EXPECT_EQ(decoded.name, QByteArray(20, 'n'));
    // A length cut to 40 takes in the whole area, so the 36 padding zeros become part of the
    // value.
    EXPECT_EQ(decoded.command, QByteArray("cmd.") + QByteArray(36, '\0'));
    EXPECT_EQ(decoded.cr, QByteArray("^M\0\0", 4));
}

TEST_F(MetaKeyIni, MissingFileIsNoError)
{
    const MetaKeyIniLoad r = LoadMetaKeyIni(path(MetaKeyIniName));
    // The found flag is what tells a missing file from one that was read, since error is empty in
    // both cases.
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(r.records.isEmpty());
}
