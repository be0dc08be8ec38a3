// The spreadsheet batch: column B read from real workbooks, the numbers that
// qualify, the job built from the directory, its refusals, and the start
// (preview, question, resume after a time-out).

#include "operations/core/SpreadsheetBatch.h"
#include "EngineFixture.h"
#include "WorkbookFixtures.h"
#include "common/core/Cp1251.h"
#include "operations/core/DirectoryWorkbook.h"
#include "operations/core/ExtensionDirectory.h"

#include <QDir>
#include <QTemporaryDir>

namespace
{

QString DataFile(const QString &name)
{
    QString dir = qEnvironmentVariable("VEXA_DATA");
    if (dir.isEmpty())
        dir = QStringLiteral(VEXA_DATA_DIR);
    return dir + "/" + name;
}

QList<WorkbookCell> cells(const QStringList &texts)
{
    QList<WorkbookCell> out;
    int row = 1;
    for (const QString &t : texts)
        out << WorkbookCell{row++, t};
    return out;
}

QStringList texts(const WorkbookColumn &c)
{
    QStringList out;
    for (const WorkbookCell &cell : c.cells)
        out << QStringLiteral("%1:%2").arg(cell.row).arg(cell.text);
    return out;
}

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

TEST(DirectoryWorkbook, XlsxFirstSheetStoredAsSheet2WithNumbersAndTexts)
{
    QTemporaryDir dir;
    for (bool inlineStrings : {false, true}) {
        const QString path = dir.filePath(inlineStrings ? "inline.xlsx" : "shared.xlsx");
        XlsxFixture f;
        f.listStoredAsSheet2 = true;
        f.inlineStrings = inlineStrings;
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
    ASSERT_TRUE(WriteText(csv, "Name;Ext\r\n\"Smith; John\";1001\r\nX;\"10\"\"02\"\r\n;0345\n"
                               "only one field\r\n"));
    WorkbookColumn c = DirectoryWorkbook::ReadColumnB(csv);
    ASSERT_TRUE(c.ok()) << c.error.toStdString();
    EXPECT_EQ(texts(c), (QStringList{"1:Ext", "2:1001", "3:10\"02", "4:0345"}));

    // Comma-separated, code page 1251, no line end at the end.
    ASSERT_TRUE(WriteText(csv, EncodeCp1251(QString::fromUtf8("Имя,Номер\nПетров,1004"))));
    c = DirectoryWorkbook::ReadColumnB(csv);
    EXPECT_EQ(texts(c), (QStringList{"1:Номер", "2:1004"}));

    // The committed .xls (data/directory.xls, made by data/make_directory_xls.py).
    c = DirectoryWorkbook::ReadColumnB(DataFile("directory.xls"));
    ASSERT_TRUE(c.ok()) << c.error.toStdString();
    EXPECT_EQ(texts(c), (QStringList{"1:Ext", "2:1001", "3:1002", "4:0345", "5:1003.5"}));
}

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
        zipClose(z, nullptr);
    }
    c = DirectoryWorkbook::ReadColumnB(other);
    EXPECT_TRUE(c.error.contains("xl/workbook.xml is missing")) << c.error.toStdString();

    // A sheet that inflates beyond the bound: a zip bomb is refused, not read.
    const QString bomb = dir.filePath("bomb.xlsx");
    {
        zipFile z = zipOpen64(QFile::encodeName(bomb).constData(), APPEND_STATUS_CREATE);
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

TEST(DirectoryWorkbook, CsvRowsEndInCrLfLfOrALoneCrAndGiveTheSameBatch)
{
    // The "CSV (Macintosh)" export ends rows in a lone CR; read as one row it
    // listed only 1000, and an oos batch took 1002 and 1004 out of service.
    QTemporaryDir dir;
    const ExtensionDirectory d = directoryOf({1000, 1001, 1002, 1003, 1004});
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
        EXPECT_EQ(texts(c), (QStringList{"1:1000", "2:1002", "3:1004", "4:10\n03"}))
            << QByteArray(end).toHex().toStdString();
        // The quoted "10", line break, "03" lists 1003 like any other text.
        const BatchJob j = BuildBatchJob(0, QualifyingNumbers(c.cells), d);
        EXPECT_EQ(j.items, oosItems({1001})) << QByteArray(end).toHex().toStdString();
    }
}

TEST(DirectoryWorkbook, CsvNumbersReadAsASpreadsheetShowsThem)
{
    const struct {
        const char *csv;
        const char *columnB; // "" when the cell is no cell
    } cases[] = {
        {"a,1000.0\n", "1000"},     {"a,1.0E3\n", "1000"},    {"a,1e3\n", "1000"},
        {"a,\"1000.0\"\n", "1000"}, {"a;1000,0;;\n", "1000"}, {"a,0345\n", "0345"},
        {"a,1000.5\n", "1000.5"},   {"a,1000.\n", "1000"},    {"a,10.00.1\n", "10.00.1"},
        {"a;\"1,5\";;\n", "1.5"},   {"a,+1002.0\n", "1002"},  {"a,E3\n", "E3"},
    };
    for (const auto &c : cases) {
        const WorkbookColumn col = DirectoryWorkbook::ReadCsvColumnB(c.csv);
        EXPECT_EQ(texts(col), QStringList{QStringLiteral("1:") + c.columnB}) << c.csv;
    }
    // 1000.0 lists 1000, as the same number does in an .xlsx.
    EXPECT_EQ(
        QualifyingNumbers(DirectoryWorkbook::ReadCsvColumnB("a,1000.0\nb,1.001E3\n").cells).numbers,
        (QList<quint16>{1000, 1001}));
}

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
                    if (ended)
                        return QByteArray();
                    QByteArray piece = row == 0 ? "<worksheet><sheetData>" : "";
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
    EXPECT_TRUE(c.error.startsWith("Cannot read the directory file " + path))
        << c.error.toStdString();
    EXPECT_TRUE(c.cells.isEmpty());

    // A shared string named by a few cells is read into each of them.
    const QString few = dir.filePath("few.xlsx");
    XlsxFixture f;
    f.list = {{1, 2, "1001"}, {2, 2, "1001"}, {3, 2, "1001"}};
    ASSERT_TRUE(WriteXlsx(few, f));
    EXPECT_EQ(texts(DirectoryWorkbook::ReadColumnB(few)),
              (QStringList{"1:1001", "2:1001", "3:1001"}));
}

TEST(DirectoryWorkbook, TheTextOfColumnBIsBoundedAt64MiB)
{
    // The longest cell a sheet may hold, named by n cells: 1024 of them fit
    // into the bound, one more does not.
    QTemporaryDir dir;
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

TEST(SpreadsheetBatch, WhichCellsQualify)
{
    // "Ext" keeps one hex digit, 0345 lists 345, 345 and 12345 have the
    // wrong length, "10-02" keeps four digits, "Bob" keeps two.
    const ListedNumbers l = QualifyingNumbers(
        cells({"Ext", "1002", "0345", "345", "12345", "10-02", "Bob", "1001", "1003.5", "9999"}));
    ASSERT_TRUE(l.ok());
    EXPECT_EQ(l.numbers, (QList<quint16>{345, 1001, 1002, 1002, 9999}));
    EXPECT_TRUE(Listed(l.numbers, 345));
    EXPECT_TRUE(Listed(l.numbers, 9999));
    EXPECT_FALSE(Listed(l.numbers, 1000));
    EXPECT_FALSE(Listed({}, 1000));

    // Four hex digits that are no decimal number abandon the whole batch.
    const ListedNumbers bad = QualifyingNumbers(cells({"1001", "12AB"}));
    EXPECT_FALSE(bad.ok());
    EXPECT_TRUE(bad.numbers.isEmpty());
    EXPECT_TRUE(bad.error.contains("Row 2")) << bad.error.toStdString();
    EXPECT_TRUE(bad.error.contains("12AB"));

    // More than 4000 numbers: refused, not silently cut.
    QStringList many;
    for (int i = 0; i < 4001; ++i)
        many << QString::number(1000 + i % 9000);
    EXPECT_FALSE(QualifyingNumbers(cells(many)).ok());
    many.removeLast();
    EXPECT_TRUE(QualifyingNumbers(cells(many)).ok());
}

TEST(SpreadsheetBatch, JobsAndRefusals)
{
    const ExtensionDirectory d = directoryOf({345, 1000, 1001, 1002, 1003});
    const ListedNumbers listed = QualifyingNumbers(cells({"Ext", "1001", "1002", "7777"}));

    BatchJob j = BuildBatchJob(0, listed, d);
    ASSERT_TRUE(j.ok());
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

    EXPECT_EQ(BatchPreviewText(BatchJob{oosItems({1, 2, 3}), {}}, 2),
              "The batch will send 3 commands:\nforce ext nr 1 oos.\nforce ext nr 2 oos.\n...");
}

class BatchStart : public EngineFixture
{
protected:
    BatchStart() : starter(engine, directory, dialogs)
    {
        directory = directoryOf({1000, 1001, 1002, 1003});
    }
    QString workbook(const QByteArray &csv)
    {
        const QString path = dir.filePath("list.csv");
        EXPECT_TRUE(WriteText(path, csv));
        return path;
    }
    QTemporaryDir dir;
    ExtensionDirectory directory;
    SpreadsheetBatchStarter starter;
};

TEST_F(BatchStart, RefusalsSendNothing)
{
    EXPECT_FALSE(starter.start(-1, dir.path()));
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
    EXPECT_EQ(dialogs.shown, (QStringList{"openFile: Choice Directory File",
                                          "information: The batch will send 3 commands:\n"
                                          "force ext nr 1000 oos.\nforce ext nr 1002 oos.\n"
                                          "force ext nr 1003 oos.",
                                          "question: Start operation?"}));
    EXPECT_FALSE(engine.jobRunning());
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(QDir::currentPath(), QDir(dir.path()).canonicalPath());
}

TEST_F(BatchStart, ATimedOutBatchOffersToContinueFromItsItem)
{
    timeoutText = "2";
    const QString path = workbook("A,1001\n");
    dialogs.fileAnswers << path;
    ASSERT_TRUE(starter.start(0, dir.path()));
    EXPECT_EQ(engine.PendingCommands, oosItems({1000, 1002, 1003}));
    ticks(1);
    feed("force ext nr 1000 oos.\r\n\r\nEXT 1000   E0\r\n");
    ticks(3); // completes 1000, sends 1002
    ticks(4); // 1002 is never answered
    ASSERT_FALSE(engine.jobRunning());
    EXPECT_EQ(dialogs.shown.last(), "error: Error in state = 1 by Telephone 1002");

    dialogs.shown.clear();
    dialogs.fileAnswers << path;
    dialogs.questionAnswers << true << true;
    ASSERT_TRUE(starter.start(0, dir.path()));
    EXPECT_EQ(dialogs.shown[1], "question: The last batch from this file stopped at item 2 of 3 "
                                "(Telephone 1002). Continue from that item?");
    EXPECT_EQ(engine.PendingCommands, oosItems({1002, 1003}));
}
