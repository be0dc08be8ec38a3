/*
 * Checks the conversion of RC lines into workbook rows and cos.dat lines, from the smallest step
 * up. Column access and selection come first, then the station index and the two cell addresses
 * derived from it, then single rows and lines, sorting, and last the exports that select, convert
 * and sort a whole list. Input comes from the fixture's default line, mostly with one field
 * changed, so a failing case points at that field.
 */
#include "RcFixture.h"

#include "linemap/core/RcLine.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace linemap;

// Guards the fixture that the other tests rely on. Columns takes first and last column, counted
// from 1 and both included, so 38 to 43 gives six characters.
TEST(RcLine, FixtureHasTheExchangeColumns)
{
    const QByteArray line = MakeRcLine({});
    ASSERT_EQ(line.size(), 77);
    EXPECT_EQ(Columns(line, 38, 43), "ALC/16");
    EXPECT_EQ(Columns(line, 17, 20), "2345");
    EXPECT_EQ(Columns(line, 76, 77), "07");
}

// A line counts when it has at least 77 characters and its type field equals the given card type
// exactly, case included. "ALC/1" is refused although the field begins with it, and an empty type
// selects nothing.
TEST(RcLine, Selection)
{
    const QByteArray line = MakeRcLine({});
    struct Case {
        const char *name;
        QByteArray line, cardType;
        bool selected;
    } cases[] = {
        {"77 characters, ALC/16", line, "ALC/16", true},
        {"longer line", line + "   R", "ALC/16", true},
        {"76 characters", line.left(76), "ALC/16", false},
        {"lower-case type in the file", RcLineWith(&RcFields::type, "alc/16"), "ALC/16", false},
        {"lower-case card type typed", line, "alc/16", false},
        {"empty card type", line, "", false},
        {"5-character card type", line, "ALC/1", false},
        {"other card type", RcLineWith(&RcFields::type, "DLC/16"), "ALC/16", false},
        {"other card type chosen", RcLineWith(&RcFields::type, "DLC/16"), "DLC/16", true},
        {"empty line", "", "ALC/16", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsSelected(c.line, c.cardType), c.selected) << c.name;
}

// The index is PEM * 256 + LID, with PEM taken as its byte value minus that of '0' and not checked
// for being a digit: "A" gives 65 - 48 = 17, and a blank gives -16, so the index must be signed.
// The addresses are hexadecimal, 2200 and CF29 plus the index: 325 is hex 145, which gives 2345
// and D06E.
TEST(RcLine, StationIndexAndCellAddresses)
{
    struct Case {
        QByteArray pem, lid;
        qint64 sid;
        QByteArray adrCos, adrStat;
    } cases[] = {
        {"1", "45", 325, "2345", "D06E"},
        {"0", "00", 0, "2200", "CF29"},
        {"1", "4f", 260, "2304", "D02D"}, // lower-case f skipped: LID 4
        {"2", "ff", 512, "2400", "D129"}, // nothing upper-case: LID 0
        {"3", "FF", 1023, "25FF", "D328"},
        {"9", " A", 2314, "2B0A", "D833"}, // blank skipped
        {"A", "10", 17 * 256 + 16, "3310", "E039"},
        {"\xFF", "00", 207 * 256, "F100", "19E29"}, // at least 4 digits, more when needed
        {" ", "00", -16 * 256, "1200", "BF29"},
    };
    for (const auto &c : cases) {
        RcFields f;
        f.pem = c.pem;
        f.lid = c.lid;
        const QByteArray line = MakeRcLine(f);
        const qint64 sid = StationIndex(line);
        EXPECT_EQ(sid, c.sid) << c.pem.constData() << c.lid.constData();
        EXPECT_EQ(AdrCOS(sid), c.adrCos) << c.pem.constData() << c.lid.constData();
        EXPECT_EQ(AdrSTAT(sid), c.adrStat) << c.pem.constData() << c.lid.constData();
    }
}

// A skipped character takes up no digit place: "4f" is 4, not hex 40.
TEST(RcLine, HexValueSkipsEverythingButUpperCaseDigits)
{
    EXPECT_EQ(UpperHexValue("4f"), 4);
    EXPECT_EQ(UpperHexValue("4F"), 0x4F);
    EXPECT_EQ(UpperHexValue("G1"), 1);
    EXPECT_EQ(UpperHexValue(""), 0);
}

TEST(RcLine, ExportRowHasThirteenFieldsInOrder)
{
    RcFields f;
    f.ext = " 345";
    f.vmi = "VMI";
    const QByteArray row = ExportRow(MakeRcLine(f) + "  trailing");
    EXPECT_EQ(row, " 345\t325\t45\t1\t1\t14\t05\t07\tCLIP\t2345\t03\t07\tD06E\t");
    // Each field, the last included, is followed by a tab, so tabs and fields are equal in number.
    EXPECT_EQ(row.count('\t'), kExportFieldCount);

    f.vmi = "VM ";
    // Field 8, counted from 0, is CLIP. It is filled when the VMI columns hold exactly "VMI" and
    // stays empty for a partial match.
    EXPECT_EQ(ExportRow(MakeRcLine(f)).split('\t').at(8), "");
    EXPECT_EQ(
        ExportHeaderRow(),
        "EXT.\tSID\tLID\tPEM\tGROUP\tPOS.\tCIRC.\tCARD\tCLIP\tAdrCOS\tNODCOS\tDSPCOS\tAdrSTAT\t");
}

// The extension is reduced to its digits and padded on the left with zeros to four places: "1a2b"
// becomes 12, then 0012. Without a digit there is no line at all, though "0000" still gives one.
// The second part is the cell address for PEM 1 and LID 45, which merely looks like the default
// extension.
TEST(RcLine, CosDatLine)
{
    struct Case {
        QByteArray ext;
        const char *expected; // nullptr: no line
    } cases[] = {
        {"2345", "2345\t2345"}, {" 345", "0345\t2345"}, {"345 ", "0345\t2345"},
        {"  45", "0045\t2345"}, {"   7", "0007\t2345"}, {"1a2b", "0012\t2345"},
        {"0000", "0000\t2345"}, {"    ", nullptr},      {"----", nullptr},
    };
    for (const auto &c : cases) {
        const auto line = CosDatLine(RcLineWith(&RcFields::ext, c.ext));
        if (c.expected) {
            ASSERT_TRUE(line.has_value()) << c.ext.constData();
            EXPECT_EQ(*line, c.expected);
        } else {
            EXPECT_FALSE(line.has_value()) << c.ext.constData();
        }
    }
}

TEST(RcLine, RowsSortByTextIgnoringCase)
{
    QList<QByteArray> rows{"1234\tx\t", " 345\tx\t", "  45\tx\t", "123\tx\t", "abc\t",
                           "ABD\t",     "Abc\t",     "\xE0\t",    "\xC1\t"};
    SortRows(rows);
    // "abc" stays ahead of "Abc" because rows equal but for case keep their input order. E0 comes
    // before C1 because folding in code page 1251 turns C1 into E1; by plain byte value C1 would
    // be first.
    const QList<QByteArray> expected{"  45\tx\t", " 345\tx\t", "123\tx\t", "1234\tx\t", "abc\t",
                                     "Abc\t",     "ABD\t",     "\xE0\t",   "\xC1\t"};
    EXPECT_EQ(rows, expected);
}

TEST(RcLine, SortAgreesWithTheRowOrderOnLongCommonPrefixes)
{
    // Short rows, rows sharing more than eight bytes, mixed case, NUL bytes.
    QList<QByteArray> rows;
    // A brace list gets no closing NUL, so sizeof is the number of entries, 10, and the '\0' is a
    // real choice.
    const char alphabet[] = {'\0', '\t', ' ', '0', '1', 'a', 'A', 'b', '\xE0', '\xC0'};
    // A fixed seed gives the same rows on every run, so a failure can be repeated. The unsigned
    // arithmetic wraps at 32 bits by definition.
    quint32 seed = 1251;
    for (int i = 0; i < 2000; ++i) {
        seed = seed * 1103515245 + 12345;
        // About two rows in three share a seven-byte start and then get 0 to 11 random bytes, so
        // many comparisons are decided late. The low bits of such a generator repeat quickly,
        // hence the shifts.
        QByteArray row = (seed >> 8) % 3 ? QByteArray("0345\t23") : QByteArray();
        const int length = (seed >> 16) % 12;
        for (int k = 0; k < length; ++k) {
            seed = seed * 1103515245 + 12345;
            row += alphabet[(seed >> 16) % sizeof alphabet];
        }
        rows << row;
    }
    QList<QByteArray> expected = rows;
    // The reference must be a stable sort: rows that differ only in case compare as equal, and the
    // lists match only if SortRows leaves them in input order too.
    std::stable_sort(expected.begin(), expected.end(), RowLessThan);
    SortRows(rows);
    EXPECT_EQ(rows, expected);
}

TEST(RcLine, ExportsKeepDuplicatesAndIgnoreOtherLines)
{
    RcFields a, b, c, other;
    a.ext = "7";
    a.ext = "   7";
    a.lid = "01";
    b.ext = " 345";
    b.lid = "02";
    c.ext = "0345";
    c.lid = "03";
    other.type = "DLC/16";
    // The lines are out of order, so the result also proves the sorting. The heading, the DLC/16
    // line, the line cut to 76 characters and the empty one must drop out.
    const QList<QByteArray> lines{"RC HEADING",
                                  MakeRcLine(b),
                                  MakeRcLine(c),
                                  MakeRcLine(a),
                                  MakeRcLine(other),
                                  MakeRcLine(b).left(76),
                                  ""};

    const QList<QByteArray> rows = WorkbookRows(lines, "ALC/16");
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0], ExportHeaderRow());
    // Workbook rows keep the extension as dumped, and a blank sorts before a digit, so " 345"
    // precedes "0345".
    EXPECT_TRUE(rows[1].startsWith("   7\t")) << rows[1].constData();
    EXPECT_TRUE(rows[2].startsWith(" 345\t")) << rows[2].constData();
    EXPECT_TRUE(rows[3].startsWith("0345\t")) << rows[3].constData();

    const QList<QByteArray> cos = CosDatLines(lines, "ALC/16");
    // Both spellings of 345 become 0345 here and stay as two lines. The addresses come from the
    // LIDs: hex 2200 + 100 + 1 = 2301.
    EXPECT_EQ(cos, (QList<QByteArray>{"0007\t2301", "0345\t2302", "0345\t2303"}));

    // With no line selected the workbook still has its header row, while cos.dat has no lines.
    EXPECT_EQ(WorkbookRows(lines, ""), QList<QByteArray>{ExportHeaderRow()});
    EXPECT_TRUE(CosDatLines(lines, "").isEmpty());
}
