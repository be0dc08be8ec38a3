// The spreadsheet batch: column B read from real workbooks, the numbers that
// qualify, the job built from the directory, its refusals, and the start
// (preview, question, resume after a time-out).

#include "operations/core/SpreadsheetBatch.h"
#include "EngineFixture.h"
#include "SampleData.h"
#include "WorkbookFixtures.h"
#include "common/core/Cp1251.h"
#include "operations/core/DirectoryWorkbook.h"
#include "operations/core/ExtensionDirectory.h"

#include <QDir>
#include <QTemporaryDir>

namespace
{

// Makes a column from plain texts, numbered from row 1 without gaps. The numbers matter where a
// refusal names its row: the second text is the one reported as "Row 2".
QList<WorkbookCell> cells(const QStringList &texts)
{
    QList<WorkbookCell> out;
    int row = 1;
    for (const QString &t : texts)
        out << WorkbookCell{row++, t};
    return out;
}

// Writes each cell as "row:text", so that one comparison covers order, row numbers and contents. A
// row without a cell shows as a jump in the numbers.
QStringList texts(const WorkbookColumn &c)
{
    QStringList out;
    for (const WorkbookCell &cell : c.cells)
        out << QStringLiteral("%1:%2").arg(cell.row).arg(cell.text);
    return out;
}

// Builds a directory by way of the cos.dat reader instead of filling in entries. The address is
// made up from the extension: 1001 % 256 is 233, which gives 22E9. Pass the extensions in
// ascending order, because the directory is searched by bisection.
ExtensionDirectory directoryOf(const QList<int> &extensions)
{
    QByteArray text;
    for (int e : extensions)
        text += QByteArray::number(e).rightJustified(4, '0') + "\t" +
                QByteArray::number(0x2200 + e % 256, 16).toUpper() + "\r\n";
    ExtensionDirectory d;
    d.loadFromText(text);
    return d;
}

// The items a batch job should hold: the command up to its full stop, then the label that messages
// use, as in "force ext nr 345 oos.Telephone 345". The number has no leading zero. Pass "ins" for
// the operation that puts extensions back in service.
QList<QByteArray> oosItems(const QList<int> &extensions, const char *what = "oos")
{
    QList<QByteArray> out;
    for (int e : extensions) {
        const QByteArray n = QByteArray::number(e);
        out << "force ext nr " + n + " " + what + ".Telephone " + n;
    }
    return out;
}

} // namespace

// Writes one list twice, with shared and with inline strings, and expects the same column from
// both. The second sheet is a decoy: if 2001 or 2002 turned up, the reader would have chosen the
// sheet by its file name and not by the workbook's order.
TEST(DirectoryWorkbook, XlsxFirstSheetStoredAsSheet2WithNumbersAndTexts)
{
    QTemporaryDir dir;
    for (bool inlineStrings : {false, true}) {
        const QString path = dir.filePath(inlineStrings ? "inline.xlsx" : "shared.xlsx");
        XlsxFixture f;
        f.listStoredAsSheet2 = true;
        f.inlineStrings = inlineStrings;
        // Each entry is row, column, value. Row 2 has 5555 in column A, which must not be taken
        // for column B, and row 7 is missing, so the expected rows jump from 6 to 8. Whole numbers
        // come back without a decimal part, 1003.5 keeps its own.
        f.list = {{1, 1, "Name"}, {1, 2, "Ext"},  {2, 1, 5555.0},   {2, 2, 1001.0},  {3, 2, "0345"},
                  {4, 2, 1002.0}, {5, 2, 1003.5}, {6, 2, "Иванов"}, {8, 2, 12345.0}, {9, 2, -7.0}};
        f.decoy = {{1, 2, 2001.0}, {2, 2, 2002.0}};
        ASSERT_TRUE(WriteXlsx(path, f));
        const WorkbookColumn c = DirectoryWorkbook::ReadColumnB(path);
        ASSERT_TRUE(c.ok()) << c.error.toStdString();
        EXPECT_EQ(texts(c), (QStringList{"1:Ext", "2:1001", "3:0345", "4:1002", "5:1003.5",
                                         "6:Иванов", "8:12345", "9:-7"}))
            << (inlineStrings ? "inline strings" : "shared strings");
    }
}

TEST(DirectoryWorkbook, CsvAndXls)
{
    QTemporaryDir dir;
    const QString csv = dir.filePath("list.csv");
    // Row 2 has a separator inside quotes and row 3 a doubled quote, which reads as one. Row 4
    // ends in a bare LF among CR LF rows, and the last row has a single field, so it gives no cell
    // in column B.
    ASSERT_TRUE(WriteText(csv, "Name;Ext\r\n\"Smith; John\";1001\r\nX;\"10\"\"02\"\r\n;0345\n"
                               "only one field\r\n"));
    WorkbookColumn c = DirectoryWorkbook::ReadColumnB(csv);
    ASSERT_TRUE(c.ok()) << c.error.toStdString();
    EXPECT_EQ(texts(c), (QStringList{"1:Ext", "2:1001", "3:10\"02", "4:0345"}));

    // Comma-separated, code page 1251, no line end at the end.
    ASSERT_TRUE(WriteText(csv, EncodeCp1251(QString::fromUtf8("Имя,Номер\nПетров,1004"))));
    c = DirectoryWorkbook::ReadColumnB(csv);
    // The header shows that the bytes were decoded as code page 1251, and row 2 that the last row
    // counts without a line end.
    EXPECT_EQ(texts(c), (QStringList{"1:Номер", "2:1004"}));

    // The committed .xls (data/directory.xls, made by data/make_directory_xls.py).
    c = DirectoryWorkbook::ReadColumnB(DataFile("directory.xls"));
    ASSERT_TRUE(c.ok()) << c.error.toStdString();
    EXPECT_EQ(texts(c), (QStringList{"1:Ext", "2:1001", "3:1002", "4:0345", "5:1003.5"}));
}

// A refusal fills error and leaves cells empty. Half a list would do harm: an oos batch takes out
// of service the extensions that the list does not name, so lost rows would turn into commands.
TEST(DirectoryWorkbook, WhatCannotBeReadIsSaidAndNothingIsListed)
{
    QTemporaryDir dir;
    // Not a zip though it starts like one.
    const QString fake = dir.filePath("fake.xlsx");
    ASSERT_TRUE(WriteText(fake, "PK\x03\x04 this is no workbook"));
    WorkbookColumn c = DirectoryWorkbook::ReadColumnB(fake);
    EXPECT_FALSE(c.ok());
    EXPECT_TRUE(c.error.startsWith("Cannot read the directory file " + fake));
    EXPECT_TRUE(c.cells.isEmpty());

    // A zip without a workbook.
    const QString other = dir.filePath("other.zip");
    {
        zipFile z = zipOpen64(QFile::encodeName(other).constData(), APPEND_STATUS_CREATE);
        zip_fileinfo zi{};
        zipOpenNewFileInZip64(z, "readme.txt", &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6,
                              0);
        zipWriteInFileInZip(z, "hello", 5);
        zipCloseFileInZip(z);
        // The archive has to be closed before it is read, because closing writes the central
        // directory through which a zip's members are found.
        zipClose(z, nullptr);
    }
    c = DirectoryWorkbook::ReadColumnB(other);
    EXPECT_TRUE(c.error.contains("xl/workbook.xml is missing")) << c.error.toStdString();

    // A sheet that inflates beyond the bound: a zip bomb is refused, not read.
    const QString bomb = dir.filePath("bomb.xlsx");
    {
        zipFile z = zipOpen64(QFile::encodeName(bomb).constData(), APPEND_STATUS_CREATE);
        // Adds one member whose content is data written repeat times over, so a large member needs
        // just a small buffer here.
        auto member = [&](const char *name, const QByteArray &data, int repeat = 1) {
            zip_fileinfo zi{};
            zipOpenNewFileInZip64(z, name, &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1, 1);
            for (int i = 0; i < repeat; ++i)
                zipWriteInFileInZip(z, data.constData(), unsigned(data.size()));
            zipCloseFileInZip(z);
        };
        member("xl/workbook.xml", "<workbook><sheets><sheet name=\"L\" r:id=\"rId1\" "
                                  "xmlns:r=\"urn:r\"/></sheets></workbook>");
        member("xl/_rels/workbook.xml.rels",
               "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/s.xml\"/>"
               "</Relationships>");
        const QByteArray mib(1 << 20, ' ');
        // Three times a little more than 1 MiB is over the 2 MiB that the call below allows. The
        // elements are never closed, so a reader that went on to the end would complain about the
        // XML and not about the size.
        member("xl/worksheets/s.xml", "<worksheet><sheetData>" + mib, 3);
        zipClose(z, nullptr);
    }
    // (The bound is lowered here to keep the test quick; the reader's own
    // bound is MaxMemberBytes.)
    c = DirectoryWorkbook::ReadColumnB(bomb, {2 << 20, DirectoryWorkbook::MaxFileBytes});
    EXPECT_TRUE(c.error.contains("too large")) << c.error.toStdString();
    EXPECT_TRUE(c.cells.isEmpty());

    // A huge CSV is refused before it is read.
    const QString huge = dir.filePath("huge.csv");
    {
        // Only seven bytes are written. resize() then stretches the file to one byte over the
        // bound, so the test need not produce the content.
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a,1001\n");
        ASSERT_TRUE(f.resize(DirectoryWorkbook::MaxFileBytes + 1));
    }
    c = DirectoryWorkbook::ReadColumnB(huge);
    EXPECT_TRUE(c.error.contains("too large"));
    EXPECT_TRUE(DirectoryWorkbook::ReadColumnB(dir.filePath("missing.xlsx"))
                    .error.contains("missing.xlsx"));
}

// Checks how the separator is chosen when the rows leave doubt. A wrong choice would put part of a
// name or nothing at all into column B, so a file that allows two readings has to be refused and
// not guessed at.
TEST(DirectoryWorkbook, CsvSeparatorIsToldByTheRowsNotTheFirstLine)
{
    // UTF-16 text with the low byte first: the mark FF FE, then two bytes for each unit, so "N"
    // becomes 4E 00.
    const QByteArray utf16 = [] {
        const QString t = QStringLiteral("Name\tExt\r\nSmith, J\t1001\r\nBrown\t1002\r\n");
        QByteArray b("\xFF\xFE");
        for (QChar c : t)
            b += char(c.unicode() & 0xFF), b += char(c.unicode() >> 8);
        return b;
    }();
    // 20 rows of a ";" file, 14 of whose names hold a comma: "," gives most
    // rows two fields too, but not nearly all.
    QByteArray mostlyCommas;
    QStringList mostlyCommasB;
    for (int r = 1; r <= 20; ++r) {
        mostlyCommas += (r <= 14 ? "Last, First;" : "Name;") + QByteArray::number(1000 + r) + "\n";
        mostlyCommasB << QStringLiteral("%1:%2").arg(r).arg(1000 + r);
    }
    const struct {
        const char *name;
        QByteArray csv;
        QStringList columnB; // empty: refused
        // A text here marks the case as refused. An empty columnB does not tell by itself: the
        // file with one column is read without error and simply lists nothing.
        const char *refusal = "";
    } cases[] = {
        // A ";" file whose header holds a comma, as a spreadsheet writes it.
        {"semicolon, comma in header",
         "Фамилия, Име;Вътрешен\r\nИванов, Иван;1001\r\nPetrov;1002\r\nSmith;0345\r\n"
         "Jones;1003\r\n",
         {"1:Вътрешен", "2:1001", "3:1002", "4:0345", "5:1003"}},
        {"tab, comma in a first name",
         "Smith, John\t1001\tx\nBrown\t1002\tx\nGreen\t1003\tx\n",
         {"1:1001", "2:1002", "3:1003"}},
        {"title line before the header",
         "Staff list, 2026\nName;Ext\nSmith;1001\nBrown;1002\nGreen;1003\n",
         {"2:Ext", "3:1001", "4:1002", "5:1003"}},
        {"UTF-8 with its mark, code page 1251 in another file",
         "\xEF\xBB\xBFИмя;Номер\nА, Б;1001\nВ;1002\n",
         {"1:Номер", "2:1001", "3:1002"}},
        {"code page 1251",
         EncodeCp1251("Имя;Номер\nА, Б;1001\nВ;1002\n"),
         {"1:Номер", "2:1001", "3:1002"}},
        {"UTF-16 as a spreadsheet's Unicode text", utf16, {"1:Ext", "2:1001", "3:1002"}},
        {"most names hold a comma", mostlyCommas, mostlyCommasB},
        {"one column reads the same with any separator", "1001\n1002\n", {}},
        // Every name holds a comma and every row one ";": either reading is
        // whole, and column B differs. Guessing would list the wrong numbers.
        {"ambiguous",
         "Title\nSmith, Al;1001\nBrown, Bo;1002\nGreen, Cy;1003\n",
         {},
         "with \",\" and with \";\""},
        {"no separator fits", "a,b\nc;d;e\nf\tg\th\ti\n", {}, "with none of"},
    };
    // In the case with a title line, row 1 holds no ";" and so gives no cell, which is why its
    // list begins at row 2. In the ambiguous case "," would make column B " Al;1001" where ";"
    // makes it 1001.
    for (const auto &c : cases) {
        const WorkbookColumn col = DirectoryWorkbook::ReadCsvColumnB(c.csv);
        if (*c.refusal) {
            EXPECT_FALSE(col.ok()) << c.name;
            EXPECT_TRUE(col.error.contains(c.refusal)) << c.name << ": " << col.error.toStdString();
            EXPECT_TRUE(col.cells.isEmpty()) << c.name;
        } else {
            EXPECT_TRUE(col.ok()) << c.name << ": " << col.error.toStdString();
            EXPECT_EQ(texts(col), c.columnB) << c.name;
        }
    }
}

// The three libraries write formulas without working them out, so column B has no result to read
// and the list must be refused. The same openpyxl list passed through LibreOffice has its results
// stored and is read. An empty path from a helper means that the file could not be made, and why
// then holds the reason.
TEST(DirectoryWorkbook, FormulasAreReadByTheirComputedResultsOrRefusedByCell)
{
    QTemporaryDir dir;
    QString why;
    const QString openpyxl =
        MakeWithPython(dir.filePath("openpyxl.xlsx"), OpenpyxlFormulaList, why);
    ASSERT_FALSE(openpyxl.isEmpty()) << why.toStdString();
    const QString xlsxwriter =
        MakeWithPython(dir.filePath("xlsxwriter.xlsx"), XlsxwriterFormulaList, why);
    ASSERT_FALSE(xlsxwriter.isEmpty()) << why.toStdString();
    const QString xlwt = MakeWithPython(dir.filePath("xlwt.xls"), XlwtFormulaList, why);
    ASSERT_FALSE(xlwt.isEmpty()) << why.toStdString();
    // Stored without a computed result: refused by the first such cell.
    for (const QString &path : {openpyxl, xlsxwriter, xlwt}) {
        const WorkbookColumn c = DirectoryWorkbook::ReadColumnB(path);
        EXPECT_FALSE(c.ok()) << path.toStdString();
        EXPECT_TRUE(c.error.contains("cell B2 holds a formula whose result the file does not "
                                     "store"))
            << c.error.toStdString();
        EXPECT_TRUE(c.error.contains("save it once")) << c.error.toStdString();
    }
    // Opened and saved by a spreadsheet program: the results it computed,
    // numbers and the text "0345", in .xlsx and .xls alike.
    const QString lo = dir.filePath("lo");
    QDir().mkpath(lo);
    const QStringList expected{"1:Ext", "2:1001", "3:1002", "4:1003", "5:0345"};
    for (const char *kind : {"xlsx", "xls"}) {
        const QString saved = ConvertWithLibreOffice(openpyxl, kind, lo, why);
        ASSERT_FALSE(saved.isEmpty()) << why.toStdString();
        const WorkbookColumn c = DirectoryWorkbook::ReadColumnB(saved);
        ASSERT_TRUE(c.ok()) << kind << ": " << c.error.toStdString();
        EXPECT_EQ(texts(c), expected) << kind;
        // In the converted file no row may be counted as lacking a value in column B, since each
        // formula has its result.
        EXPECT_TRUE(c.rowsWithoutB.isEmpty()) << kind;
    }
}

// Both formats store a date as a day count with a date format on the cell. The same workbook is
// read as .xlsx and, after conversion, as .xls, and both must give the same texts.
TEST(DirectoryWorkbook, DatesReadAlikeInXlsxAndXls)
{
    QTemporaryDir dir;
    QString why;
    const QString xlsx = MakeWithPython(dir.filePath("dates.xlsx"), R"(
import sys, datetime, openpyxl
wb = openpyxl.Workbook(); ws = wb.active
ws['B1'] = 'Ext'; ws['B2'] = 1001
ws['B3'] = datetime.date(2026, 1, 2)
ws['B4'] = datetime.datetime(2026, 1, 2, 8, 30)
ws['B5'] = datetime.date(1902, 9, 26)  # day 1000: four digits as a number
ws['B6'] = 1000.5
wb.save(sys.argv[1])
)",
                                        why);
    ASSERT_FALSE(xlsx.isEmpty()) << why.toStdString();
    const QString xls = ConvertWithLibreOffice(xlsx, "xls", dir.filePath("lo"), why);
    ASSERT_FALSE(xls.isEmpty()) << why.toStdString();
    const WorkbookColumn a = DirectoryWorkbook::ReadColumnB(xlsx);
    const WorkbookColumn b = DirectoryWorkbook::ReadColumnB(xls);
    ASSERT_TRUE(a.ok()) << a.error.toStdString();
    ASSERT_TRUE(b.ok()) << b.error.toStdString();
    // Dates come back as year-month-day, with the time added where the cell has one. Row 5 must
    // not read as 1000, which would look like an extension.
    EXPECT_EQ(texts(a), (QStringList{"1:Ext", "2:1001", "3:2026-01-02", "4:2026-01-02 08:30:00",
                                     "5:1902-09-26", "6:1000.5"}));
    EXPECT_EQ(texts(a), texts(b));
    // A date lists no extension, though its day count has four digits.
    EXPECT_EQ(QualifyingNumbers(a.cells).numbers, QList<quint16>{1001});
}

TEST(DirectoryWorkbook, DamagedPackagesAndIllFormedSheetsAreRefused)
{
    QTemporaryDir dir;
    XlsxFixture f;
    f.list = {{1, 2, "Ext"}, {2, 2, 1001.0}, {3, 2, 1002.0}, {4, 2, 1003.0}};
    const QString good = dir.filePath("good.xlsx");
    ASSERT_TRUE(WriteXlsx(good, f));
    // The unchanged file has to be readable, or the refusals further down would prove nothing
    // about the damage.
    ASSERT_TRUE(DirectoryWorkbook::ReadColumnB(good).ok());

    // The sheet stored without compression, then one digit changed on the
    // disk: the member still inflates, only its checksum tells.
    const QString stored = dir.filePath("stored.xlsx");
    {
        unzFile in = unzOpen64(QFile::encodeName(good).constData());
        zipFile out = zipOpen64(QFile::encodeName(stored).constData(), APPEND_STATUS_CREATE);
        // Copies the workbook member by member under the same names. The content stays the same,
        // and just the way it is stored changes.
        for (int s = unzGoToFirstFile(in); s == UNZ_OK; s = unzGoToNextFile(in)) {
            char name[512];
            unzGetCurrentFileInfo64(in, nullptr, name, sizeof name, nullptr, 0, nullptr, 0);
            // A member is read in one call, so it must fit into this 1 MiB buffer. The result of
            // the read then cuts the array down to the bytes that really came.
            QByteArray data(1 << 20, 0);
            unzOpenCurrentFile(in);
            data.resize(unzReadCurrentFile(in, data.data(), unsigned(data.size())));
            unzCloseCurrentFile(in);
            zip_fileinfo zi{};
            // Method 0 stores the bytes as they are. That lets the loop below find the text of a
            // cell directly in the archive and change it.
            zipOpenNewFileInZip64(out, name, &zi, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0);
            zipWriteInFileInZip(out, data.constData(), unsigned(data.size()));
            zipCloseFileInZip(out);
        }
        unzClose(in);
        zipClose(out, nullptr);
    }
    // The copy must be readable before it is damaged, so that a mistake in the copying is not
    // taken for the checksum refusal.
    ASSERT_TRUE(DirectoryWorkbook::ReadColumnB(stored).ok());
    QFile file(stored);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    file.close();
    WorkbookColumn c;
    // In the sheet (1002 becomes 1007), and in a member the batch does not
    // read (the styles): the package is damaged either way.
    for (const char *where : {"<v>1002</v>", "<Application"}) {
        QByteArray bytes = original;
        const qsizetype at = bytes.indexOf(where);
        ASSERT_GT(at, 0) << where;
        // Offset 6 in "<v>1002</v>" is the last digit, so 1002 becomes 1007. The choice between 7
        // and 8 makes sure that the byte really changes. The length stays the same, so the
        // positions recorded in the archive still hold.
        bytes[at + 6] = bytes[at + 6] == '7' ? '8' : '7';
        ASSERT_TRUE(WriteText(stored, bytes));
        c = DirectoryWorkbook::ReadColumnB(stored);
        EXPECT_TRUE(c.error.contains("checksum")) << where << ": " << c.error.toStdString();
        EXPECT_TRUE(c.cells.isEmpty()) << where;
    }

    // Sheet XML that is not well-formed loses cells when read around: each
    // is refused.
    const struct {
        const char *name, *from, *to;
    } edits[] = {
        {"\"<\" inside an attribute value", "<c r=\"B2\"", "<c r=\"B<2\""},
        {"\"3/c>\" for \"</c>\"", "<v>1002</v></c>", "<v>1002</v>3/c>"},
        {"\"</c;\"", "<v>1002</v></c>", "<v>1002</v></c;"},
        {"an unknown entity", "<v>1002</v>", "<v>1002&x;</v>"},
        {"an element left open", "</sheetData>", ""},
    };
    for (const auto &e : edits) {
        const QString bad = dir.filePath("bad.xlsx");
        // The cases share one file name, so the file of the case before is removed first.
        QFile::remove(bad);
        ASSERT_TRUE(ReplaceInSheet(good, bad, e.from, e.to)) << e.name;
        c = DirectoryWorkbook::ReadColumnB(bad);
        EXPECT_FALSE(c.ok()) << e.name;
        EXPECT_TRUE(c.error.contains("is not well-formed XML"))
            << e.name << ": " << c.error.toStdString();
        EXPECT_TRUE(c.cells.isEmpty()) << e.name;
    }
}

// An OpenDocument file is a zip archive too, so its first bytes look like those of an .xlsx. The
// message has to name the real kind and say what the user can do about it.
TEST(DirectoryWorkbook, AnOpenDocumentFileIsNamedAsSuch)
{
    QTemporaryDir dir;
    const QString csv = dir.filePath("list.csv");
    ASSERT_TRUE(WriteText(csv, "Name,Ext\nSmith,1001\n"));
    QString why;
    const QString ods = ConvertWithLibreOffice(csv, "ods", dir.path(), why);
    ASSERT_FALSE(ods.isEmpty()) << why.toStdString();
    const WorkbookColumn c = DirectoryWorkbook::ReadColumnB(ods);
    EXPECT_TRUE(c.error.contains("it is an OpenDocument spreadsheet: save it as .xlsx"))
        << c.error.toStdString();
}

TEST(DirectoryWorkbook, CsvRowsEndInCrLfLfOrALoneCrAndGiveTheSameBatch)
{
    // The "CSV (Macintosh)" export ends rows in a lone CR; read as one row it
    // listed only 1000, and an oos batch took 1002 and 1004 out of service.
    QTemporaryDir dir;
    const ExtensionDirectory d = directoryOf({1000, 1001, 1002, 1003, 1004});
    // Two names hold a line break inside quotes, one a lone CR and one a CR LF, and the last
    // number is split by a LF. None of these may end a row, whichever line end the file uses.
    const QString rows[] = {"Иванов,1000", "Петров,1002", "\"Сидоров\rмл.\",1004",
                            "\"Note\r\nsplit\",\"10\n03\""};
    for (const char *end : {"\r\n", "\n", "\r"}) {
        QByteArray bytes;
        for (const QString &r : rows)
            bytes += r.toUtf8() + end;
        const QString path = dir.filePath("list.csv");
        ASSERT_TRUE(WriteText(path, bytes));
        const WorkbookColumn c = DirectoryWorkbook::ReadColumnB(path);
        ASSERT_TRUE(c.ok()) << c.error.toStdString();
        // Rows are counted by record and not by line of text: the last one is row 4 although line
        // breaks inside quotes come before it.
        EXPECT_EQ(texts(c), (QStringList{"1:1000", "2:1002", "3:1004", "4:10\n03"}))
            << QByteArray(end).toHex().toStdString();
        // The quoted "10", line break, "03" lists 1003 like any other text.
        const BatchJob j = BuildBatchJob(0, QualifyingNumbers(c.cells), d);
        // The list names 1000, 1002, 1003 and 1004, so of the five extensions in the directory
        // just 1001 is left for the oos batch.
        EXPECT_EQ(j.items, oosItems({1001})) << QByteArray(end).toHex().toStdString();
    }
}

// Number-like fields are brought to the form a sheet would show, because 1000.0 as plain text
// would have five digits and not qualify.
TEST(DirectoryWorkbook, CsvNumbersReadAsASpreadsheetShowsThem)
{
    const struct {
        const char *csv;
        const char *columnB; // "" when the cell is no cell
    } cases[] = {
        {"a,1000.0\n", "1000"},     {"a,1.0E3\n", "1000"},          {"a,1e3\n", "1000"},
        {"a,\"1000.0\"\n", "1000"}, {"a;1000,0;;\nb;;;\n", "1000"}, {"a,0345\n", "0345"},
        {"a,1000.5\n", "1000.5"},   {"a,1000.\n", "1000"},          {"a,10.00.1\n", "10.00.1"},
        {"a;\"1,5\";;\n", "1.5"},   {"a,+1002.0\n", "1002"},        {"a,E3\n", "E3"},
    };
    // "1.0E3" becomes 1000, and in a ";" file "1000,0" is read with a decimal comma. "10.00.1" and
    // "E3" are no numbers and stay text, and 0345 keeps its zero. The empty second row of the
    // fifth case gives no cell, so one entry is expected there as well.
    for (const auto &c : cases) {
        const WorkbookColumn col = DirectoryWorkbook::ReadCsvColumnB(c.csv);
        EXPECT_EQ(texts(col), QStringList{QStringLiteral("1:") + c.columnB}) << c.csv;
    }
    // 1000.0 lists 1000, as the same number does in an .xlsx.
    EXPECT_EQ(
        QualifyingNumbers(DirectoryWorkbook::ReadCsvColumnB("a,1000.0\nb,1.001E3\n").cells).numbers,
        (QList<quint16>{1000, 1001}));
}

// The same text is written under six names. Names that end like a workbook, in capitals or not,
// are refused when the content is no workbook, while .csv, .txt and a name without an ending are
// read as text.
TEST(DirectoryWorkbook, TheKindIsTheContentAndAWorkbookNameIsNoCsv)
{
    QTemporaryDir dir;
    const QByteArray text = "Name,Ext\nA,1001\n";
    const struct {
        const char *name;
        bool read;
    } cases[] = {{"list.xlsx", false}, {"list.XLS", false}, {"list.xlsm", false},
                 {"list.csv", true},   {"list.txt", true},  {"list", true}};
    for (const auto &c : cases) {
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(WriteText(path, text));
        const WorkbookColumn col = DirectoryWorkbook::ReadColumnB(path);
        if (c.read) {
            EXPECT_EQ(texts(col), (QStringList{"1:Ext", "2:1001"})) << c.name;
        } else {
            EXPECT_TRUE(col.error.startsWith("Cannot read the directory file " + path))
                << c.name << ": " << col.error.toStdString();
            EXPECT_TRUE(col.cells.isEmpty()) << c.name;
        }
    }
    // A real workbook is read whatever its name says.
    XlsxFixture f;
    f.list = {{1, 2, 1001.0}};
    const QString renamed = dir.filePath("list.csv");
    ASSERT_TRUE(WriteXlsx(renamed, f));
    EXPECT_EQ(texts(DirectoryWorkbook::ReadColumnB(renamed)), QStringList{"1:1001"});
}

// The first sheet of this workbook is a chart, which has no cells. The list has to come from the
// first sheet that has them, and the text "1003" reads like the numbers above it.
TEST(DirectoryWorkbook, AChartSheetBeforeTheListIsPassedOver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("chart.xlsx");
    XlsxFixture f;
    f.chartFirst = true;
    f.list = {{1, 2, 1001.0}, {2, 2, 1002.0}, {3, 2, "1003"}};
    ASSERT_TRUE(WriteXlsx(path, f));
    const WorkbookColumn c = DirectoryWorkbook::ReadColumnB(path);
    ASSERT_TRUE(c.ok()) << c.error.toStdString();
    EXPECT_EQ(texts(c), (QStringList{"1:1001", "2:1002", "3:1003"}));
}

TEST(DirectoryWorkbook, OneLongSharedStringInEveryRowIsRefusedNotExpanded)
{
    // 5.4 MB on disk that stays inside every part's bound: one shared string
    // of 131 KB named by 1,048,576 cells of column B would need 64 GiB if
    // every cell held its own copy.
    QTemporaryDir dir;
    const QString path = dir.filePath("expanding.xlsx");
    int row = 0;
    // Each member is a name and a function that returns its next piece. This way the sheet of more
    // than a million rows is written bit by bit and never held whole in memory.
    const bool written = WriteZipMembers(
        path, {{"xl/workbook.xml",
                Whole("<workbook xmlns:r=\"urn:r\"><sheets><sheet name=\"L\" r:id=\"rId1\"/>"
                      "</sheets></workbook>")},
               {"xl/_rels/workbook.xml.rels",
                Whole("<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
                      "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
                      "Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>")},
               {"xl/sharedStrings.xml",
                Whole("<sst><si><t>" + QByteArray(131072, 'x') + "</t></si></sst>")},
               {"xl/worksheets/sheet1.xml", [&row, ended = false]() mutable {
                    // An empty piece marks the end of the member. The closing tags go out with the
                    // last rows, so ended has to be remembered until the following call.
                    if (ended)
                        return QByteArray();
                    QByteArray piece = row == 0 ? "<worksheet><sheetData>" : "";
                    // A piece ends at the last row or once it has reached 1 MiB. The counter is
                    // raised before it is used, so the rows run from 1 to MaxRows.
                    while (row < DirectoryWorkbook::MaxRows && piece.size() < (1 << 20)) {
                        const QByteArray r = QByteArray::number(++row);
                        piece +=
                            "<row r=\"" + r + "\"><c r=\"B" + r + "\" t=\"s\"><v>0</v></c></row>";
                    }
                    if (row == DirectoryWorkbook::MaxRows) {
                        piece += "</sheetData></worksheet>";
                        ended = true;
                    }
                    return piece;
                }}});
    ASSERT_TRUE(written);
    const WorkbookColumn c = DirectoryWorkbook::ReadColumnB(path);
    // The refusal must name the file and list no cell, so that a column cut short by a limit is
    // not taken for the whole list.
    EXPECT_TRUE(c.error.startsWith("Cannot read the directory file " + path))
        << c.error.toStdString();
    EXPECT_TRUE(c.cells.isEmpty());

    // A shared string named by a few cells is read into each of them.
    const QString few = dir.filePath("few.xlsx");
    // The counterpart to the refusal above: repeating a shared string is no fault in itself, and
    // three cells with the same string give three cells.
    XlsxFixture f;
    f.list = {{1, 2, "1001"}, {2, 2, "1001"}, {3, 2, "1001"}};
    ASSERT_TRUE(WriteXlsx(few, f));
    EXPECT_EQ(texts(DirectoryWorkbook::ReadColumnB(few)),
              (QStringList{"1:1001", "2:1001", "3:1001"}));
}

// 64 MiB shared by 1024 cells leaves 65,536 bytes for each. The edge between 1024 and 1025
// therefore depends on MaxCellLength: if that value or the bound changes, the two counts here must
// be worked out again.
TEST(DirectoryWorkbook, TheTextOfColumnBIsBoundedAt64MiB)
{
    // The longest cell a sheet may hold, named by n cells: 1024 of them fit
    // into the bound, one more does not.
    QTemporaryDir dir;
    // Makes a workbook whose column B names shared string 0 in every row, and reads it back. The
    // sheet itself stays small, and the size comes from the repetition. The count goes into the
    // file name, so the two workbooks do not overwrite each other. The parameter hides the helper
    // cells() inside this function.
    const auto workbook = [&](int cells) {
        const QString path = dir.filePath(QString::number(cells) + ".xlsx");
        QByteArray sheet = "<worksheet><sheetData>";
        for (int row = 1; row <= cells; ++row) {
            const QByteArray r = QByteArray::number(row);
            sheet += "<row r=\"" + r + "\"><c r=\"B" + r + "\" t=\"s\"><v>0</v></c></row>";
        }
        sheet += "</sheetData></worksheet>";
        EXPECT_TRUE(WriteZipMembers(
            path,
            {{"xl/workbook.xml",
              Whole("<workbook xmlns:r=\"urn:r\"><sheets><sheet name=\"L\" r:id=\"rId1\"/>"
                    "</sheets></workbook>")},
             {"xl/_rels/workbook.xml.rels",
              Whole("<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
                    "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
                    "Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>")},
             {"xl/sharedStrings.xml",
              Whole("<sst><si><t>" + QByteArray(DirectoryWorkbook::MaxCellLength, 'x') +
                    "</t></si></sst>")},
             {"xl/worksheets/sheet1.xml", Whole(sheet)}}));
        return DirectoryWorkbook::ReadColumnB(path);
    };
    const WorkbookColumn fits = workbook(1024);
    EXPECT_TRUE(fits.ok()) << fits.error.toStdString();
    EXPECT_EQ(fits.cells.size(), 1024);
    const WorkbookColumn over = workbook(1025);
    EXPECT_TRUE(over.error.endsWith("column B holds more than 64 MiB of text"))
        << over.error.toStdString();
    EXPECT_TRUE(over.cells.isEmpty());
}

// Takes the column texts through the rule for a number: keep the hex digits, ask for exactly four,
// and then ask that they form a decimal number. The result is a sorted list without repeats.
TEST(SpreadsheetBatch, WhichCellsQualify)
{
    // "Ext" keeps one hex digit, 0345 lists 345, 345 and 12345 have the
    // wrong length, "10-02" keeps four digits, "Bob" keeps two.
    const ListedNumbers l = QualifyingNumbers(
        cells({"Ext", "1002", "0345", "345", "12345", "10-02", "Bob", "1001", "1003.5", "9999"}));
    ASSERT_TRUE(l.ok());
    // Ascending, although 1002 stands above 1001 in the column. "10-02" gives 1002 a second time
    // and adds nothing, and 1003.5 keeps five digits and drops out.
    EXPECT_EQ(l.numbers, (QList<quint16>{345, 1001, 1002, 9999}));
    EXPECT_TRUE(Listed(l.numbers, 345));
    EXPECT_TRUE(Listed(l.numbers, 9999));
    EXPECT_FALSE(Listed(l.numbers, 1000));
    EXPECT_FALSE(Listed({}, 1000));

    // Four hex digits that are no decimal number abandon the whole batch.
    const ListedNumbers bad = QualifyingNumbers(cells({"1001", "12AB"}));
    // One such cell discards the good 1001 above it too. The message names the row and the text,
    // so that the user can find the cell.
    EXPECT_FALSE(bad.ok());
    EXPECT_TRUE(bad.numbers.isEmpty());
    EXPECT_TRUE(bad.error.contains("Row 2")) << bad.error.toStdString();
    EXPECT_TRUE(bad.error.contains("12AB"));

    // More than 4000 numbers: refused, not silently cut.
    QStringList many;
    // i stays below 9000, so the texts run from 1000 to 5000 without a repeat: 4001 different
    // numbers. Removing the last leaves 1000 to 4999, which is exactly the limit.
    for (int i = 0; i < 4001; ++i)
        many << QString::number(1000 + i % 9000);
    EXPECT_FALSE(QualifyingNumbers(cells(many)).ok());
    many.removeLast();
    EXPECT_TRUE(QualifyingNumbers(cells(many)).ok());
    // A number on two rows is one number of the 4000.
    many << "1000";
    EXPECT_TRUE(QualifyingNumbers(cells(many)).ok());
    EXPECT_EQ(QualifyingNumbers(cells(many)).numbers.size(), 4000);
}

// Guards against a list that was read from the wrong column or has lost its zeros. The rows from
// the first number on are weighed: those without a number may not outweigh those with one.
TEST(SpreadsheetBatch, AFileMostOfWhoseRowsGiveNoNumberIsRefused)
{
    // Title and heading rows above the list, blank rows and one person
    // without an extension do not count against the list.
    ListedNumbers l = QualifyingNumbers(DirectoryWorkbook::ReadCsvColumnB(
        "Staff\nsecond title\nName,Ext\nA,1001\n,\nB,\nC,1002\n\nD,1003\n"));
    ASSERT_TRUE(l.ok()) << l.error.toStdString();
    EXPECT_EQ(l.numbers, (QList<quint16>{1001, 1002, 1003}));

    // Numbers lost on most rows (leading zeros dropped, names in column B):
    // the rest of the directory would be taken out of service.
    l = QualifyingNumbers(
        DirectoryWorkbook::ReadCsvColumnB("Name,Ext\nA,1001\nB,345\nC,Smith\nD,1002\nE,12\n"));
    // Counting starts at row 2, where the first number stands, so the heading does not count. 345,
    // Smith and 12 give no number, 1001 and 1002 do: two numbers in five rows. Row 3 is the first
    // without one, and rows 4 and 6 are the "2 more".
    EXPECT_FALSE(l.ok());
    EXPECT_TRUE(l.numbers.isEmpty());
    EXPECT_TRUE(l.error.startsWith("Row 3 gives no number in column B (4 digits), and neither "
                                   "do 2 more of the rows from row 2"))
        << l.error.toStdString();
    EXPECT_TRUE(l.error.contains("only 2 numbers in 5 rows")) << l.error.toStdString();
    // As many rows without as with a number still reads.
    EXPECT_TRUE(QualifyingNumbers(DirectoryWorkbook::ReadCsvColumnB("A,1001\nB,x\n")).ok());
}

// Operation 0 (oos) works on the directory without the listed numbers, operation 1 (ins) on the
// listed numbers that the directory holds. An empty match is therefore dangerous for the first and
// harmless for the second.
TEST(SpreadsheetBatch, JobsAndRefusals)
{
    const ExtensionDirectory d = directoryOf({345, 1000, 1001, 1002, 1003});
    const ListedNumbers listed = QualifyingNumbers(cells({"Ext", "1001", "1002", "7777"}));

    BatchJob j = BuildBatchJob(0, listed, d);
    ASSERT_TRUE(j.ok());
    // 7777 is no extension of the directory and has no effect. The items follow the order of the
    // directory.
    EXPECT_EQ(j.items, oosItems({345, 1000, 1003}));
    j = BuildBatchJob(1, listed, d);
    EXPECT_EQ(j.items, oosItems({1001, 1002}, "ins"));

    // oos with nothing listed, or nothing of the directory listed, would
    // take the whole exchange out of service.
    for (const QStringList &list : {QStringList{"Ext", "Name"}, QStringList{"7777", "8888"}}) {
        j = BuildBatchJob(0, QualifyingNumbers(cells(list)), d);
        EXPECT_FALSE(j.ok());
        EXPECT_TRUE(j.items.isEmpty());
        EXPECT_TRUE(j.error.contains("every extension")) << j.error.toStdString();
    }
    // ins with nothing of the directory listed sends nothing.
    j = BuildBatchJob(1, QualifyingNumbers(cells({"7777"})), d);
    EXPECT_TRUE(j.ok());
    EXPECT_TRUE(j.items.isEmpty());

    // The preview says what the file listed (a number twice is one) and what
    // that leaves of the directory.
    const ExtensionDirectory five = directoryOf({1, 2, 3, 1001, 1002});
    // 1001 is given twice and 7777 is unknown: two numbers, one of them in the directory. Of the
    // five extensions one stays and four go. The second argument limits the preview to two
    // commands, and "..." stands for the other two.
    j = BuildBatchJob(0, QualifyingNumbers(cells({"1001", "1001", "7777"})), five);
    EXPECT_EQ(BatchPreviewText(j, 2),
              "The directory file lists 2 numbers; 1 of them is an extension of the directory.\n"
              "Of the directory's 5 extensions, 1 stays in service and 4 are taken out of "
              "service.\nThe batch will send 4 commands:\nforce ext nr 1 oos.\n"
              "force ext nr 2 oos.\n...");
    j = BuildBatchJob(1, QualifyingNumbers(cells({"1001", "1002", "7777"})), five);
    EXPECT_EQ(BatchPreviewText(j),
              "The directory file lists 3 numbers; 2 of them are extensions of the directory.\n"
              "Of the directory's 5 extensions, 2 are put back in service; the other 3 are not "
              "touched.\nThe batch will send 2 commands:\nforce ext nr 1001 ins.\n"
              "force ext nr 1002 ins.");
}

// Adds to the engine fixture what the starter needs: a directory, a folder for the lists, and the
// starter itself, which shares the fixture's engine and scripted dialogs. Tests queue the answers
// first, call start(), and then look at dialogs.shown, sent and the engine's commands.
class BatchStart : public EngineFixture
{
protected:
    // The starter is built while the directory is still empty and the body fills it afterwards.
    // Keep directory declared above starter, because members are built in the order of their
    // declaration.
    BatchStart() : starter(engine, directory, dialogs)
    {
        directory = directoryOf({1000, 1001, 1002, 1003});
    }
    QString workbook(const QByteArray &csv)
    {
        const QString path = dir.filePath("list.csv");
        // EXPECT and not ASSERT, because ASSERT leaves the function with a plain return and this
        // one has a value to give back.
        EXPECT_TRUE(WriteText(path, csv));
        return path;
    }
    QTemporaryDir dir;
    ExtensionDirectory directory;
    SpreadsheetBatchStarter starter;
};

// Walks through the points where start() can stop: no operation chosen, no file, a list that
// cannot be used, a job that would hit every extension, and a "no" to the last question. Each has
// to return false, and at the end no command may have been sent.
TEST_F(BatchStart, RefusalsSendNothing)
{
    EXPECT_FALSE(starter.start(-1, dir.path()));
    // The missing choice is noticed before the file dialog opens, so this is the one message.
    EXPECT_EQ(dialogs.shown, QStringList{"information: Choice Operation and try again !"});

    dialogs.shown.clear();
    EXPECT_FALSE(starter.start(0, dir.path())); // file dialog cancelled
    EXPECT_EQ(dialogs.shown, QStringList{"openFile: Choice Directory File"});

    dialogs.shown.clear();
    dialogs.fileAnswers << workbook("Name,Ext\nA,12AB\n");
    EXPECT_FALSE(starter.start(0, dir.path()));
    EXPECT_TRUE(dialogs.shown.last().startsWith("error: Row 2"));

    dialogs.shown.clear();
    dialogs.fileAnswers << workbook("1001,Name\n1002,Name\n"); // numbers in column A
    EXPECT_FALSE(starter.start(0, dir.path()));
    EXPECT_TRUE(dialogs.shown.last().contains("every extension"));

    dialogs.shown.clear();
    dialogs.fileAnswers << workbook("A,1001\n");
    dialogs.questionAnswers << false;
    EXPECT_FALSE(starter.start(0, dir.path()));
    // Fixes the order of the dialogs: file, preview, question. The user sees how many extensions
    // go out of service before being asked, and the "no" above then ends it.
    EXPECT_EQ(dialogs.shown, (QStringList{"openFile: Choice Directory File",
                                          "information: The directory file lists 1 number; 1 "
                                          "of them is an extension of the directory.\nOf the "
                                          "directory's 4 extensions, 1 stays in service and 3 "
                                          "are taken out of service.\n"
                                          "The batch will send 3 commands:\n"
                                          "force ext nr 1000 oos.\nforce ext nr 1002 oos.\n"
                                          "force ext nr 1003 oos.",
                                          "question: Start operation?"}));
    EXPECT_FALSE(engine.jobRunning());
    EXPECT_TRUE(sent.isEmpty());
    // The run has made the list's folder the current directory. canonicalPath() is needed because
    // the temporary folder may be reached through a symbolic link.
    EXPECT_EQ(QDir::currentPath(), QDir(dir.path()).canonicalPath());
}

// Runs a batch into a time-out on its second item, then starts the same file again. The starter
// must remember where the first run stopped and offer to go on from there.
TEST_F(BatchStart, ATimedOutBatchOffersToContinueFromItsItem)
{
    timeoutText = "2";
    const QString path = workbook("A,1001\n");
    dialogs.fileAnswers << path;
    ASSERT_TRUE(starter.start(0, dir.path()));
    // 1001 is listed and stays in service, so three commands remain. The later "item 2 of 3"
    // counts in this list.
    EXPECT_EQ(engine.PendingCommands, oosItems({1000, 1002, 1003}));
    ticks(1);
    // The echo of the command and the line for extension 1000 are what the engine takes as the
    // answer. 1002 gets none, which leads to the time-out.
    feed("force ext nr 1000 oos.\r\n\r\nEXT 1000   E0\r\n");
    ticks(3); // completes 1000, sends 1002
    ticks(4); // 1002 is never answered
    ASSERT_FALSE(engine.jobRunning());
    EXPECT_EQ(dialogs.shown.last(), "error: Error in state = 1 by Telephone 1002");

    dialogs.shown.clear();
    dialogs.fileAnswers << path;
    // Two answers are queued because two questions follow: whether to continue from the item, and
    // whether to start.
    dialogs.questionAnswers << true << true;
    ASSERT_TRUE(starter.start(0, dir.path()));
    // Entry 0 is the file dialog, so the offer to continue comes straight after the file is
    // chosen.
    EXPECT_EQ(dialogs.shown[1], "question: The last batch from this file stopped at item 2 of 3 "
                                "(Telephone 1002). Continue from that item?");
    // The rest begins with 1002, the item that failed, so it is sent again. 1000 was completed and
    // is not repeated.
    EXPECT_EQ(engine.PendingCommands, oosItems({1002, 1003}));
}

// ---- cells read as the spreadsheet shows them, or refused by name ---------

TEST(DirectoryWorkbook, CsvQuotesAreReadAsASpreadsheetReadsThem)
{
    // 144 rows; row 12 holds a quote inside an unquoted name. A quote opened
    // there used to swallow the rest of the file: 10 numbers were listed and
    // an oos batch took the other 134 out of service.
    QTemporaryDir dir;
    // Builds a heading and 144 rows, with odd in place of the row for i = 10. The heading is row 1
    // and i = 0 is row 2, so odd stands in row 12, the row that the refusals below must name. odd
    // has to bring its own separator.
    auto file = [](char sep, const QByteArray &odd) {
        QByteArray b = QByteArray("Name") + sep + "Ext\r\n";
        for (int i = 0; i < 144; ++i)
            b += i == 10
                     ? odd + "\r\n"
                     : "P" + QByteArray::number(i) + sep + QByteArray::number(2000 + i) + "\r\n";
        return b;
    };
    for (char sep : {';', ','}) {
        // The quote stands inside the field and not at its start, so it is an ordinary character
        // and the separator after it still counts.
        const QByteArray bytes = file(sep, QByteArray("Room 5\" door") + sep + "2010");
        const QString path = dir.filePath(sep == ';' ? "semi.csv" : "comma.csv");
        ASSERT_TRUE(WriteText(path, bytes));
        const WorkbookColumn ours = DirectoryWorkbook::ReadColumnB(path);
        ASSERT_TRUE(ours.ok()) << ours.error.toStdString();
        // The heading and all 144 rows: none may be swallowed by the quote in row 12.
        EXPECT_EQ(ours.cells.size(), 145) << sep;
        // LibreOffice reads the same file, with the same separator, alike.
        QString why;
        // The options fix the separator by its character code, 59 for ";" and 44 for ",", and the
        // quote by 34. LibreOffice thus does not choose a separator itself, and the comparison is
        // about the quotes alone.
        const QString lo = ConvertWithLibreOffice(
            path, "xlsx", dir.filePath("lo"), why,
            QStringLiteral("Text - txt - csv (StarCalc):%1,34,76").arg(int(sep)));
        ASSERT_FALSE(lo.isEmpty()) << why.toStdString();
        const WorkbookColumn theirs = DirectoryWorkbook::ReadColumnB(lo);
        ASSERT_TRUE(theirs.ok()) << theirs.error.toStdString();
        EXPECT_EQ(texts(ours), texts(theirs)) << sep;
    }
    // A quoted field that never closes, or that runs over many lines, is
    // refused by the row where it opens.
    const struct {
        const char *name;
        QByteArray csv;
        const char *refusal;
    } refused[] = {
        {"unclosed", file(';', "\"Unclosed;2005"), "row 12"},
        {"unclosed, comma", file(',', "\"Unclosed,2005"), "row 12"},
        {"closed 40 rows on", file(';', "\"Opened;2005").replace("P50;2049", "P50\";2049"),
         "row 12"},
        {"six lines in one name",
         "Name;Ext\r\nA;1001\r\n\"Note\r\n2\r\n3\r\n4\r\n5\r\n6\";1002\r\n", "row 3"},
        {"two lines swallowing ten separators",
         "Name;Ext\r\nA;1001\r\n\"Note\r\nB;2;C;3;D;4;E;5;F;6\";1002\r\n", "row 3"},
    };
    // The row in the message is where the quote opens, row 12 or row 3, because that is the place
    // the user has to mend. The rows read before it are not listed either.
    for (const auto &r : refused) {
        const WorkbookColumn c = DirectoryWorkbook::ReadCsvColumnB(r.csv);
        EXPECT_FALSE(c.ok()) << r.name;
        EXPECT_TRUE(c.error.contains(r.refusal) && c.error.contains("quote"))
            << r.name << ": " << c.error.toStdString();
        EXPECT_TRUE(c.cells.isEmpty()) << r.name;
    }
    // A name over two lines is still one field.
    EXPECT_EQ(texts(DirectoryWorkbook::ReadCsvColumnB("\"Smith\r\njr.\";1001\r\nB;1002\r\n")),
              (QStringList{"1:1001", "2:1002"}));
}

// Without the number format 45 would read as two digits and not qualify, and an oos batch would
// take that extension out of service. Files from three libraries and one conversion to .xls must
// all give the padded text.
TEST(DirectoryWorkbook, ZeroPaddedNumbersReadAsTheSpreadsheetShowsThem)
{
    // The sample directory starts with 0045 and 0100: a list that names them
    // as numbers formatted 0000 keeps them in service.
    QTemporaryDir dir;
    QString why;
    // Two ways to show a leading zero: the format 0000 pads 45 to 0045, and the quoted "0" before
    // 000 puts a fixed zero in front of 102.
    const QString xlsxwriter = MakeWithPython(dir.filePath("xlsxwriter.xlsx"), R"(
import sys, xlsxwriter
wb = xlsxwriter.Workbook(sys.argv[1]); ws = wb.add_worksheet()
pad = wb.add_format({'num_format': '0000'}); lit = wb.add_format({'num_format': '"0"000'})
ws.write(0, 1, 'Ext'); ws.write_number(1, 1, 45, pad); ws.write_number(2, 1, 100, pad)
ws.write_number(3, 1, 102, lit); ws.write_number(4, 1, 1001, pad)
wb.close()
)",
                                              why);
    ASSERT_FALSE(xlsxwriter.isEmpty()) << why.toStdString();
    const QString openpyxl = MakeWithPython(dir.filePath("openpyxl.xlsx"), R"(
import sys, openpyxl
wb = openpyxl.Workbook(); ws = wb.active
ws['B1'] = 'Ext'
for r, v, f in ((2, 45, '0000'), (3, 100, '0000'), (4, 102, '\\0000'), (5, 1001, '0000')):
    ws.cell(r, 2, v).number_format = f
wb.save(sys.argv[1])
)",
                                            why);
    ASSERT_FALSE(openpyxl.isEmpty()) << why.toStdString();
    const QString xlwt = MakeWithPython(dir.filePath("xlwt.xls"), R"(
import sys, xlwt
wb = xlwt.Workbook(); ws = wb.add_sheet('List')
pad = xlwt.easyxf(num_format_str='0000')
ws.write(0, 1, 'Ext'); ws.write(1, 1, 45, pad); ws.write(2, 1, 100, pad)
ws.write(3, 1, 102, pad); ws.write(4, 1, 1001, pad)
wb.save(sys.argv[1])
)",
                                        why);
    ASSERT_FALSE(xlwt.isEmpty()) << why.toStdString();
    const QString lo = ConvertWithLibreOffice(xlsxwriter, "xls", dir.filePath("lo"), why);
    ASSERT_FALSE(lo.isEmpty()) << why.toStdString();

    ExtensionDirectory d;
    // Uses the sample directory and not a made-up one. It must have loaded some entries, or the
    // check on the job's items could pass with nothing to look at.
    ASSERT_GT(d.loadFile(DataFile("cos.dat")).loaded, 0);
    for (const QString &path : {xlsxwriter, openpyxl, xlwt, lo}) {
        const WorkbookColumn c = DirectoryWorkbook::ReadColumnB(path);
        ASSERT_TRUE(c.ok()) << path.toStdString() << ": " << c.error.toStdString();
        EXPECT_EQ(texts(c), (QStringList{"1:Ext", "2:0045", "3:0100", "4:0102", "5:1001"}))
            << path.toStdString();
        const BatchJob j = BuildBatchJob(0, QualifyingNumbers(c.cells), d);
        // The space after the number is part of the search text. It keeps "nr 45 " from matching a
        // longer number that begins with 45.
        for (const char *kept : {"nr 45 ", "nr 100 ", "nr 102 "})
            for (const QByteArray &item : j.items)
                EXPECT_FALSE(item.contains(kept)) << path.toStdString() << ": " << item.data();
    }
}

// FormattedNumber() returns true and fills in the text for formats it can apply, and returns false
// for the others. A refusal is better than a guess, since a wrong digit would name another
// extension.
TEST(DirectoryWorkbook, NumberFormatsThatPadOrRoundAreAppliedOrRefused)
{
    const struct {
        const char *code;
        double value;
        // The text is the number as the batch needs it and not the cell's exact look: 1001 stays
        // "1001" under "0.00" and "#,##0". Halves round away from zero, so 44.5 under 0000 gives
        // 0045. The minus sign stands before the padding and takes none of its places.
        const char *text; // nullptr: refused
    } cases[] = {
        {"", 45, "45"},
        {"General", 45, "45"},
        {"@", 45, "45"},
        {"0", 1000.5, "1001"},
        {"0000", 45, "0045"},
        {"0000", 12345, "12345"},
        {"0000", -45, "-0045"},
        {"0000", 44.5, "0045"},
        {"#0000", 45, "0045"},
        {"\"0\"000", 45, "0045"},
        {"\\0000", 45, "0045"},
        {"[Red]0000", 45, "0045"},
        {"0000;[Red]-0000", 45, "0045"},
        {"0.00", 1001, "1001"},
        {"#,##0", 1001, "1001"},
        {"0000.0", 45, nullptr},
        {"[<100]0000", 45, nullptr},
        {"00%", 45, nullptr},
    };
    for (const auto &c : cases) {
        QString text;
        const bool ok =
            DirectoryWorkbook::FormattedNumber(QString::fromUtf8(c.code), c.value, text);
        // The text is compared only where one is expected. After a refusal its content is left
        // open.
        EXPECT_EQ(ok, c.text != nullptr) << c.code;
        if (c.text)
            EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.code;
    }
    // A cell with such a format is refused by name.
    QTemporaryDir dir;
    QString why;
    const QString path = MakeWithPython(dir.filePath("tenths.xlsx"), R"(
import sys, openpyxl
wb = openpyxl.Workbook(); ws = wb.active
ws['B1'] = 1001; ws['B2'] = 45; ws['B2'].number_format = '0000.0'
wb.save(sys.argv[1])
)",
                                        why);
    ASSERT_FALSE(path.isEmpty()) << why.toStdString();
    const WorkbookColumn c = DirectoryWorkbook::ReadColumnB(path);
    // The message names the cell and its format, so that the user can change it. The readable 1001
    // in B1 is not listed either.
    EXPECT_TRUE(c.error.contains("cell B2 is shown with the number format \"0000.0\""))
        << c.error.toStdString();
    EXPECT_TRUE(c.cells.isEmpty());
}

// Each edit makes one cell unreadable in a copy of a good workbook. Leaving such a cell out would
// silently shorten the list, so the whole file is refused and the message names the cell or its
// reference.
TEST(DirectoryWorkbook, CellsThatCannotBeReadAreRefusedByName)
{
    QTemporaryDir dir;
    XlsxFixture f;
    // The two texts become shared strings 0 and 1, so "<v>1</v>" is cell B2, and 2 is the first
    // index past the end. B3 holds a plain number and serves the cases with a bad reference.
    f.list = {{1, 2, "Ext"}, {2, 2, "1001"}, {3, 2, 1002.0}};
    const QString good = dir.filePath("good.xlsx");
    ASSERT_TRUE(WriteXlsx(good, f));
    const struct {
        const char *name, *from, *to, *refusal;
    } edits[] = {
        {"shared string past the end", "<v>1</v>", "<v>99999</v>", "cell B2"},
        {"shared string just past the end", "<v>1</v>", "<v>2</v>", "cell B2"},
        {"reference with a sign", "r=\"B3\"", "r=\"B3x\"", "B3x"},
        {"negative shared string", "<v>1</v>", "<v>-1</v>", "cell B2"},
        {"fractional shared string", "<v>1</v>", "<v>4.5</v>", "cell B2"},
        {"shared string beyond 32 bits", "<v>1</v>", "<v>4294967300</v>", "cell B2"},
        {"unreadable reference", "r=\"B3\"", "r=\"$B$3\"", "$B$3"},
    };
    for (const auto &e : edits) {
        const QString bad = dir.filePath("bad.xlsx");
        QFile::remove(bad);
        ASSERT_TRUE(ReplaceInSheet(good, bad, e.from, e.to)) << e.name;
        const WorkbookColumn c = DirectoryWorkbook::ReadColumnB(bad);
        EXPECT_FALSE(c.ok()) << e.name;
        EXPECT_TRUE(c.error.contains(e.refusal)) << e.name << ": " << c.error.toStdString();
        EXPECT_TRUE(c.cells.isEmpty()) << e.name;
    }

    // Two members of one name: readers disagree on which one is the sheet.
    const QString twice = dir.filePath("twice.xlsx");
    // The second member is made from a copy of this sheet with 1001 changed to 1002. The two would
    // list different extensions, so picking either would be a guess.
    const QByteArray sheet = "<worksheet><sheetData><row r=\"1\"><c r=\"B1\"><v>1001</v></c>"
                             "</row></sheetData></worksheet>";
    ASSERT_TRUE(WriteZipMembers(
        twice, {{"xl/workbook.xml", Whole("<workbook><sheets><sheet name=\"L\" r:id=\"rId1\" "
                                          "xmlns:r=\"urn:r\"/></sheets></workbook>")},
                {"xl/_rels/workbook.xml.rels",
                 Whole("<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/s.xml\"/>"
                       "</Relationships>")},
                {"xl/worksheets/s.xml", Whole(sheet)},
                {"xl/worksheets/s.xml", Whole(QByteArray(sheet).replace("1001", "1002"))}}));
    const WorkbookColumn c = DirectoryWorkbook::ReadColumnB(twice);
    EXPECT_TRUE(c.error.contains("xl/worksheets/s.xml") && c.error.contains("twice"))
        << c.error.toStdString();
    EXPECT_TRUE(c.cells.isEmpty());
}

TEST(DirectoryWorkbook, FormulaResultsSavedBySpreadsheetPrograms)
{
    QTemporaryDir dir;
    QString why;
    // An empty text result, computed and saved by a spreadsheet program: an
    // empty cell, in .xlsx and .xls alike.
    const QString openpyxl = MakeWithPython(dir.filePath("empty.xlsx"), R"(
import sys, openpyxl
wb = openpyxl.Workbook(); ws = wb.active
ws['B1'] = 'Ext'; ws['C2'] = 1001; ws['B2'] = '=C2'; ws['B3'] = '=IF(C3>0,"x","")'
ws['C4'] = 1003; ws['B4'] = '=C4'
wb.save(sys.argv[1])
)",
                                            why);
    ASSERT_FALSE(openpyxl.isEmpty()) << why.toStdString();
    for (const char *kind : {"xlsx", "xls"}) {
        const QString saved = ConvertWithLibreOffice(openpyxl, kind, dir.filePath("lo"), why);
        ASSERT_FALSE(saved.isEmpty()) << why.toStdString();
        const WorkbookColumn c = DirectoryWorkbook::ReadColumnB(saved);
        ASSERT_TRUE(c.ok()) << kind << ": " << c.error.toStdString();
        // Row 3 is missing and nothing is refused: an empty text that was computed counts as an
        // empty cell and not as a missing result.
        EXPECT_EQ(texts(c), (QStringList{"1:Ext", "2:1001", "4:1003"})) << kind;
        // The next step edits the sheet's XML inside the package, which an .xls file does not
        // have.
        if (QByteArray(kind) != "xlsx")
            continue;
        // The same empty result without its text type is no computed result.
        const QString untyped = dir.filePath("untyped.xlsx");
        // t="str" marks the result of a formula as text. Without it the empty value could as well
        // mean that nothing was computed, so the cell must be refused. The search text has to
        // match the attributes exactly as LibreOffice writes them.
        ASSERT_TRUE(
            ReplaceInSheet(saved, untyped, "r=\"B3\" s=\"0\" t=\"str\"", "r=\"B3\" s=\"0\""));
        const WorkbookColumn u = DirectoryWorkbook::ReadColumnB(untyped);
        EXPECT_TRUE(u.error.contains("cell B3 holds a formula whose result the file does not"))
            << u.error.toStdString();
    }
    // xlsxwriter's placeholder 0 survives a save without recalculation: a
    // formula whose result is 0 is refused, saying how to recalculate.
    const QString xw = MakeWithPython(dir.filePath("xw.xlsx"), XlsxwriterFormulaList, why);
    ASSERT_FALSE(xw.isEmpty()) << why.toStdString();
    const QString saved = ConvertWithLibreOffice(xw, "xlsx", dir.filePath("lo2"), why);
    ASSERT_FALSE(saved.isEmpty()) << why.toStdString();
    const WorkbookColumn c = DirectoryWorkbook::ReadColumnB(saved);
    EXPECT_FALSE(c.ok());
    // The advice differs from that for a missing result, because opening and saving the file alone
    // would leave the 0 in place.
    EXPECT_TRUE(c.error.contains("cell B2") && c.error.contains("Recalculate Hard"))
        << c.error.toStdString();
}

// A file named as a workbook with other content is refused, but the message depends on what the
// content looks like: text is to be renamed, a web page is called one, and other bytes are said to
// be neither kind of workbook.
TEST(DirectoryWorkbook, TextNamedAsAWorkbookIsCalledText)
{
    QTemporaryDir dir;
    // The last case gives its length, 6, because its bytes include zeros, at which a plain string
    // would end.
    const struct {
        const char *name;
        QByteArray bytes;
        const char *advice;
    } cases[] = {
        {"list.xlsx", "Name;Ext\r\nA;1001\r\n", "name it .csv"},
        {"list.xls", "\xEF\xBB\xBFName,Ext\nА,1001\n", "name it .csv"},
        {"page.xls", "<html><body><table><tr><td>1001</td></tr></table></body></html>", "web page"},
        {"bytes.xlsx", QByteArray("\x01\x02\x00\xFF\xFE\x00", 6), "neither an .xlsx"},
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(WriteText(path, c.bytes));
        const WorkbookColumn col = DirectoryWorkbook::ReadColumnB(path);
        EXPECT_TRUE(col.error.contains(c.advice)) << c.name << ": " << col.error.toStdString();
        EXPECT_TRUE(col.cells.isEmpty()) << c.name;
    }
}
