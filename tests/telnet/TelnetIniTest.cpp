#include "TestFiles.h"

#include "telnet/core/TelnetIni.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

} // namespace

TEST(TelnetIni, DecodesEveryLineAndAFieldWithACaretShiftsTheRest)
{
    const QList<TelnetEntry> rows = DecodeTelnetIni("Switch A^10.0.0.1^23^    X^ ^\r\n"
                                                    "^1.2.3.4^^^^\r\n"
                                                    "a^b^10.0.0.2^23^^\r\n"
                                                    "short^1.1.1.1\r\n");
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0], (TelnetEntry{"Switch A", "10.0.0.1", "23", "    X", " "}));
    // an empty name is read as it stands; only saving leaves such rows out
    EXPECT_EQ(rows[1], (TelnetEntry{"", "1.2.3.4", "", "", ""}));
    // "a^b" as a name: every later field moves one place
    EXPECT_EQ(rows[2], (TelnetEntry{"a", "b", "10.0.0.2", "23", ""}));
    // a last field without its closing "^" loses its last character
    EXPECT_EQ(rows[3], (TelnetEntry{"short", "1.1.1.", "", "", ""}));
}

TEST(TelnetIni, MarksCountOnlyWhenExact)
{
    EXPECT_TRUE(IsTelnetMarkSet("    X"));
    for (const char *cell : {"", " ", "X", "    x", "   X", "     X", "    X "})
        EXPECT_FALSE(IsTelnetMarkSet(cell)) << '"' << cell << '"';
    EXPECT_EQ(ToggledTelnetMark(""), QByteArray("    X"));
    EXPECT_EQ(ToggledTelnetMark("X"), QByteArray("    X"));
    EXPECT_EQ(ToggledTelnetMark("    X"), QByteArray(" "));
}

TEST(TelnetIni, EncodingLeavesOutUnnamedRowsAndBadHostsAndKeepsCellsAsTheyStand)
{
    const QList<TelnetEntry> grid{
        {"Switch A", "10.0.0.1", "23", "    X", " "},
        {"", "10.0.0.2", "23", "", ""},             // no name
        {"Router", "router.example", "23", "", ""}, // not a dotted address
        {"Old", "256.1.1.1", "23", "", ""},         // group too large
        {"Lab", "010.001.002.003", "any text", "", "    X"},
        {"", "", "", "", ""},
    };
    QByteArray out;
    int bad = -1;
    ASSERT_TRUE(EncodeTelnetIni(grid, out, bad));
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(out, QByteArray("Switch A^10.0.0.1^23^    X^ ^\r\n"
                              "Lab^010.001.002.003^any text^^    X^\r\n"));
    // and reads back as written
    const QList<TelnetEntry> back = DecodeTelnetIni(out);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0], grid[0]);
    EXPECT_EQ(back[1], grid[4]);
}

TEST(TelnetIni, ARowThatWouldReadBackShiftedIsRefusedByItsRowNumber)
{
    const struct {
        TelnetEntry row;
        const char *why;
    } bad[] = {
        {{"a^b", "10.0.0.1", "23", "", ""}, "caret in the name"},
        {{"a", "10.0.0.1", "2^3", "", ""}, "caret in the port"},
        {{"a", "10.0.0.1", "23", "    X^", ""}, "caret in a mark"},
        {{"a\r\nb", "10.0.0.1", "23", "", ""}, "line break in the name"},
        {{"a", "10.0.0.1", "23", "", "\n"}, "LF in a mark"},
    };
    for (const auto &c : bad) {
        QByteArray out;
        int row = 0;
        EXPECT_FALSE(EncodeTelnetIni({{"ok", "1.1.1.1", "23", "", ""}, c.row}, out, row)) << c.why;
        EXPECT_EQ(row, 2) << c.why;
    }
    // A row that would be left out anyway is no reason to refuse.
    QByteArray out;
    int row = 0;
    EXPECT_TRUE(
        EncodeTelnetIni({{"", "a^b", "", "", ""}, {"x^y", "nohost", "", "", ""}}, out, row));
    EXPECT_TRUE(out.isEmpty());
}

TEST(TelnetIni, SavingReplacesTheFileAtomicallyAndReportsFailures)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("telnet.ini");
    EXPECT_EQ(SaveTelnetIni(path, {{"A", "1.1.1.1", "23", "", ""}}), QString());
    EXPECT_EQ(ReadFile(path), QByteArray("A^1.1.1.1^23^^^\r\n"));

    const QString refused =
        SaveTelnetIni(path, {{"B", "2.2.2.2", "23", "", ""}, {"C^", "3.3.3.3", "23", "", ""}});
    EXPECT_EQ(refused, "Row 2 of the connection list holds \"^\", CR or LF in a cell; "
                       "telnet.ini was not saved.");
    EXPECT_EQ(ReadFile(path), QByteArray("A^1.1.1.1^23^^^\r\n")); // untouched

    // Saving with no rows still creates the file.
    EXPECT_EQ(SaveTelnetIni(path, {}), QString());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(ReadFile(path).isEmpty());

    // A folder that cannot be written: the failure is reported, not hidden.
    const QString missing = dir.filePath("no/such/folder/telnet.ini");
    const QString error = SaveTelnetIni(missing, {{"A", "1.1.1.1", "23", "", ""}});
    EXPECT_TRUE(error.startsWith("Cannot write " + missing)) << error.toStdString();

    bool exists = true;
    EXPECT_TRUE(LoadTelnetIni(dir.filePath("absent.ini"), &exists).isEmpty());
    EXPECT_FALSE(exists);
}
