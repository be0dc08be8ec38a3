/*
 * Writes workbooks with WriteWorkbook and reads them back through ReadXlsx, so the checks apply to
 * what is stored in the file. Rows come from WorkbookRows, which puts a header before the sorted
 * lines of one card type, or are put together from ExportHeaderRow and ExportRow where only their
 * number matters. Contents and formatting, page setup, failure and progress are checked in turn.
 * The last test exports through WorkbookExport, which reports by signals and therefore needs a
 * running event loop.
 */
#include "RcFixture.h"
#include "XlsxReader.h"

#include "linemap/core/RcLine.h"
#include "linemap/core/Workbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

using namespace linemap;

namespace
{

// Captions of columns A to M; column c has index c - 1.
const QStringList kHeader{"EXT.", "SID",  "LID",    "PEM",    "GROUP",  "POS.",   "CIRC.",
                          "CARD", "CLIP", "AdrCOS", "NODCOS", "DSPCOS", "AdrSTAT"};

// Both numbers count from 1: Cell(3, 2) is "C2". A single letter is made, so columns end at 26.
QString Cell(int col, int row)
{
    return QChar('A' + col - 1) + QString::number(row);
}

QList<QByteArray> FixtureRc()
{
    // Given out of order. Sorted by bytes, "  45" and " 345" come before "0012" because a blank
    // (20 hex) is below the digit 0 (30 hex), and the letters C0 C1 come last. "heading" is
    // dropped.
    RcFields a, b, c, d;
    a.ext = " 345";
    // The row of this line shows CLIP in column I; the row of c, which does not set vmi, has that
    // cell empty.
    a.vmi = "VMI";
    b.ext = "0012";
    b.lid = "0A";
    c.ext = "  45";
    c.pem = "2";
    c.lid = "4f";
    d.ext = "\xC0\xC1 1"; // code page 1251 letters must come out as the same letters
    d.lid = "01";
    return {MakeRcLine(a), MakeRcLine(b), MakeRcLine(c), MakeRcLine(d), "heading"};
}

// Includes hidden files, so that a temporary file left by the writer is seen.
QStringList Files(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

TEST(Workbook, CellsAreTheSortedRowsAsText)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("list.xlsx");
    QString error;
    ASSERT_TRUE(WriteWorkbook(file, WorkbookRows(FixtureRc(), "ALC/16"), error))
        << error.toStdString();
    EXPECT_EQ(Files(dir.path()), QStringList{"list.xlsx"});

    const XlsxSheet s = ReadXlsx(file);
    ASSERT_TRUE(s.ok) << s.error.toStdString();
    // The header and the four ALC/16 lines.
    EXPECT_EQ(s.rowCount, 5);
    for (int c = 1; c <= 13; ++c)
        EXPECT_EQ(s.cells.value(Cell(c, 1)), kHeader[c - 1]);
    QStringList ext;
    for (int r = 2; r <= 5; ++r)
        ext << s.cells.value(Cell(1, r));
    EXPECT_EQ(ext, (QStringList{"  45", " 345", "0012", QString::fromUtf8("АБ 1")}));
    // " 345": SID, LID, PEM, ... as written, no number conversion anywhere.
    const QStringList row3{" 345", "325",  "45",   "1",  "1",  "14",  "05",
                           "07",   "CLIP", "2345", "03", "07", "D06E"};
    for (int c = 1; c <= 13; ++c)
        EXPECT_EQ(s.cells.value(Cell(c, 3)), row3[c - 1]) << c;
    EXPECT_EQ(s.cells.value("C2"), "4f");
    // The numbers fit PEM * 256 + LID: row 3 has 256 + 45 hex (69) = 325. Here PEM is 2 and 516 is
    // 512 + 4, so the lower-case f of "4f" adds nothing.
    EXPECT_EQ(s.cells.value("B2"), "516");
    // contains is needed because value gives an empty text for a cell that is not there at all.
    EXPECT_TRUE(s.cells.contains("I2")); // the empty CLIP cell still has its border
    EXPECT_EQ(s.cells.value("I2"), "");
    EXPECT_FALSE(s.cells.contains("N2"));

    for (int r = 1; r <= 5; ++r)
        for (int c = 1; c <= 13; ++c) {
            const XlsxStyle st = s.styleOf(Cell(c, r));
            const QString where = Cell(c, r);
            // Text format can be stored in two ways: as the built-in number 49 or as a custom
            // format with the code "@".
            EXPECT_TRUE(st.numFmtId == 49 || st.numFmtCode == "@") << where.toStdString();
            EXPECT_EQ(st.fontName, "Fixsys") << where.toStdString();
            EXPECT_EQ(st.fontSize, 10);
            EXPECT_EQ(st.fontColor, "FF000000");
            EXPECT_EQ(st.borders, QStringList({"thin", "thin", "thin", "thin"}));
            EXPECT_EQ(st.horizontal, "center");
            // Only the header is centred vertically; for the other rows the attribute is absent
            // and reads as "".
            EXPECT_EQ(st.vertical, r == 1 ? "center" : "") << where.toStdString();
        }
}

TEST(Workbook, SheetIsSetUpForPrintingAndFiltering)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("list.xlsx");
    QString error;
    ASSERT_TRUE(WriteWorkbook(file, WorkbookRows(FixtureRc(), "ALC/16"), error));
    const XlsxSheet s = ReadXlsx(file);
    ASSERT_TRUE(s.ok) << s.error.toStdString();

    EXPECT_EQ(s.pane.value("ySplit"), "1");
    EXPECT_EQ(s.pane.value("topLeftCell"), "A2");
    EXPECT_EQ(s.pane.value("state"), "frozen");
    EXPECT_FALSE(s.pane.contains("xSplit"));
    // The filter takes in the header row and the four rows below it, over all 13 columns.
    EXPECT_EQ(s.autoFilterRef, "A1:M5");
    // The filter range is stored a second time as a defined name, and the two have to agree.
    EXPECT_EQ(s.definedNames.value("_xlnm._FilterDatabase"), "Sheet1!$A$1:$M$5");
    EXPECT_EQ(s.definedNames.value("_xlnm.Print_Titles"), "Sheet1!$1:$1");

    // Inches in the file: 36, 36, 54, 18, 18, 18 points.
    EXPECT_EQ(s.margins.value("top").toDouble(), 0.5);
    EXPECT_EQ(s.margins.value("bottom").toDouble(), 0.5);
    // 54 points / 72 per inch = 0.75. These fractions are exact in binary, so doubles can be
    // compared for equality.
    EXPECT_EQ(s.margins.value("left").toDouble(), 0.75);
    EXPECT_EQ(s.margins.value("right").toDouble(), 0.25);
    EXPECT_EQ(s.margins.value("header").toDouble(), 0.25);
    EXPECT_EQ(s.margins.value("footer").toDouble(), 0.25);
    EXPECT_EQ(s.printGridLines, "1");
    EXPECT_EQ(s.orientation, "portrait");

    EXPECT_EQ(s.rowHeights.value(1), 37.5);
    EXPECT_EQ(s.styles.value(s.rowStyle.value(1)).vertical, "center");
    // A stored width is the character width plus 5 pixels of padding at 7
    // pixels per character; compare to the pixel.
    const double widths[13] = {5.57, 5, 5, 5, 6.86, 5, 5, 5.57, 5.71, 7.57, 8.93, 8.29, 7.57};
    for (int c = 1; c <= 13; ++c) {
        ASSERT_TRUE(s.columnWidths.contains(c)) << c;
        // Column A: 5.57 * 7 rounds to 39 pixels, stored as (39 + 5) / 7 = 6.29; times 7 less 5
        // gives 39 again.
        EXPECT_EQ(std::lround(s.columnWidths[c] * 7 - 5), std::lround(widths[c - 1] * 7)) << c;
        EXPECT_EQ(s.styles.value(s.columnStyle.value(c)).horizontal, "center") << c;
    }
    EXPECT_FALSE(s.columnWidths.contains(14));
}

TEST(Workbook, NoSelectedLineGivesTheHeaderOnly)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("empty.xlsx");
    QString error;
    ASSERT_TRUE(WriteWorkbook(file, WorkbookRows(FixtureRc(), ""), error));
    const XlsxSheet s = ReadXlsx(file);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.rowCount, 1);
    EXPECT_EQ(s.cells.value("M1"), "AdrSTAT");
    // With no rows below it, the filter range shrinks to the header itself.
    EXPECT_EQ(s.autoFilterRef, "A1:M1");
}

TEST(Workbook, FailureLeavesNoFileAndKeepsTheOldOne)
{
    QTemporaryDir dir;
    QString error;
    const QString missing = dir.filePath("missing/list.xlsx");
    EXPECT_FALSE(WriteWorkbook(missing, {ExportHeaderRow()}, error));
    EXPECT_TRUE(error.contains(missing)) << error.toStdString();
    EXPECT_TRUE(error.contains("No such file or directory")) << error.toStdString();

    // Interrupted half way: the earlier workbook stays as it was.
    const QString file = dir.filePath("list.xlsx");
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("previous workbook");
    }
    QList<QByteArray> rows{ExportHeaderRow()};
    // Enough rows for the first progress call to come well before the end, so that the cancel hits
    // a half-done file.
    for (int i = 0; i < 1000; ++i)
        rows << ExportRow(MakeRcLine({}));
    std::atomic_bool cancel{false};
    int calls = 0;
    EXPECT_FALSE(WriteWorkbook(
        file, rows, error,
        [&](int percent) {
            // Cancels at the first call, and only if that comes before half. Otherwise the write
            // would run to its end and the expected failure would not occur.
            if (++calls == 1 && percent < 50)
                cancel = true;
        },
        &cancel));
    EXPECT_TRUE(error.contains("cancelled"));
    // The part-written file must be gone too, hidden or not.
    EXPECT_EQ(Files(dir.path()), QStringList{"list.xlsx"});
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "previous workbook");
}

TEST(Workbook, ProgressClimbsToAHundredPercent)
{
    // The values fit (row + 1) * 100 / total in whole numbers: 2 * 100 / 200 = 1 and, below, 4 *
    // 100 / 3 = 133.
    EXPECT_EQ(RowPercent(1, 200), 1);
    EXPECT_EQ(RowPercent(199, 200), 100);
    EXPECT_EQ(RowPercent(200, 200), 100);
    EXPECT_EQ(RowPercent(3, 3), 133); // the last row overshoots; the gauge caps it
    EXPECT_EQ(RowPercent(1, 1), 200);

    QTemporaryDir dir;
    QList<QByteArray> rows{ExportHeaderRow()};
    // 300 rows with the header, about three to a percent, so a call for each row would repeat
    // values.
    for (int i = 0; i < 299; ++i)
        rows << ExportRow(MakeRcLine({}));
    QList<int> seen;
    QString error;
    ASSERT_TRUE(
        WriteWorkbook(dir.filePath("p.xlsx"), rows, error, [&](int percent) { seen << percent; }));
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // is_sorted lets equal neighbours pass; the set drops duplicates, so equal sizes mean that
    // each value came once.
    EXPECT_EQ(seen.size(), QSet<int>(seen.begin(), seen.end()).size()); // one call per change
    EXPECT_GE(seen.last(), 100);
    EXPECT_LE(seen.first(), 1);
}

TEST(Workbook, ExportRunsOnItsOwnThreadAndReportsTheEnd)
{
    QTemporaryDir dir;
    WorkbookExport job;
    QList<int> progress;
    int finishedCalls = 0;
    bool ok = false;
    QString error;
    QEventLoop loop;
    // Both connections stay for the two runs below, which is why finishedCalls goes on from 1 to
    // 2.
    QObject::connect(&job, &WorkbookExport::progress, [&](int p) { progress << p; });
    QObject::connect(&job, &WorkbookExport::finished, [&](bool o, const QString &e) {
        ++finishedCalls;
        ok = o;
        error = e;
        loop.quit();
    });
    // Started once, so the 30 seconds cover both runs together.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit); // guard against a hang only
    job.start(dir.filePath("t.xlsx"), WorkbookRows(FixtureRc(), "ALC/16"));
    // The event loop has not run yet; the job counts as running from the moment start returns.
    EXPECT_TRUE(job.isRunning());
    loop.exec();
    EXPECT_EQ(finishedCalls, 1);
    EXPECT_TRUE(ok) << error.toStdString();
    EXPECT_FALSE(job.isRunning());
    EXPECT_FALSE(progress.isEmpty());
    EXPECT_TRUE(ReadXlsx(dir.filePath("t.xlsx")).ok);

    // A failure arrives the same way.
    job.start(dir.filePath("missing/t.xlsx"), WorkbookRows(FixtureRc(), "ALC/16"));
    loop.exec();
    EXPECT_EQ(finishedCalls, 2);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(error.contains("missing/t.xlsx"));
}
