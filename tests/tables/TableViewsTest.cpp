// The four views as the operator uses them (offscreen widgets).

#include "EngineFixture.h"
#include "QtPrinters.h"
#include "TablesTestSupport.h"
#include "tables/core/TableReader.h"
#include "tables/core/TrunkGroupNames.h"
#include "tables/ui/PSendTab.h"
#include "tables/ui/PanelT5731.h"
#include "tables/ui/PanelT6101.h"
#include "tables/ui/PanelT6251.h"
#include "tables/ui/TableGrid.h"
#include "tables/ui/TablesPage.h"
#include "viewers/core/PrintCommand.h"
#include "viewers/ui/PainterCanvas.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace TablesTest;

namespace
{

class Views : public ::testing::Test
{
protected:
    Views() { WriteFile(work.filePath("Class.dat"), TablesFixture::ClassDat()); }
    QTemporaryDir work;
};

// The whole page over a reader of the working folder's table files.
class PageViews : public Views
{
protected:
    // The order of these members matters: engine refers to screen, gate and dialogs, reader to
    // engine, and page to reader. They are built from top to bottom and destroyed from bottom to
    // top, so what a member refers to outlives it.
    TerminalScreen screen;
    FakeGate gate;
    ScriptedDialogs dialogs;
    OperationEngine engine{screen, gate, dialogs, {}};
    TableReader reader{engine, dialogs, work.path(), {}};
    TablesPage page{reader, dialogs};
};

} // namespace

TEST_F(Views, T6251PathWithTheSpinBoxMovedByTheProgram)
{
    PanelT6251 panel(work.path());
    panel.TableT6251(TablesFixture::Bytes(0));
    EXPECT_EQ(panel.Label14->text(), "Begin from : 0");
    EXPECT_EQ(panel.SpinEditT6251->value(), 0);

    // Click rows count the header as row 0, so row r stands for key r - 1: row 1 is 0, row 2 is 1
    // and row 16 is #. The step moves the spin box to 12 and still keeps "1" in the path, whereas
    // the setValue(20) further down counts as the operator's own change and empties it.
    panel.StringGridT6251DblClick(2); // digit 1 leads on to 12
    EXPECT_EQ(panel.SpinEditT6251->value(), 12);
    EXPECT_EQ(panel.EditT6251->text(), "1");
    panel.StringGridT6251DblClick(16); // # ends in trunk group 2
    EXPECT_EQ(panel.EditT6251->text(), "1# -> CO Trunk Processing (2) South");
    EXPECT_EQ(panel.EditT6251->palette().color(QPalette::Base), QColor(Qt::yellow));
    // Back removes one step. The # ended in a trunk group and did not lead to another sub-table,
    // so the spin box stays at 12 while the result text and its yellow mark go.
    panel.ButtonBackClick();
    EXPECT_EQ(panel.EditT6251->text(), "1");
    EXPECT_EQ(panel.SpinEditT6251->value(), 12);
    EXPECT_NE(panel.EditT6251->palette().color(QPalette::Base), QColor(Qt::yellow));

    // A sub-table that leads to itself: the spin box does not change, the
    // path grows, and it stops at the history's limit.
    panel.SpinEditT6251->setValue(20); // the operator: the path starts again
    EXPECT_EQ(panel.EditT6251->text(), "");
    EXPECT_EQ(panel.Label14->text(), "Begin from: 20");
    // A QSpinBox sends no valueChanged when it is set to the value it already has, so a path that
    // grew on that signal alone would stand still here. Of the 50 clicks, the first MaxSteps each
    // add a 0 and the rest are dropped.
    for (int i = 0; i < 50; ++i)
        panel.StringGridT6251DblClick(1);
    EXPECT_EQ(panel.EditT6251->text(), QString(T6251Walker::MaxSteps, '0'));
    EXPECT_EQ(panel.Label14->text(), "Begin from: 20");

    // Rows outside the 16 data rows do nothing.
    panel.StringGridT6251DblClick(0);
    panel.StringGridT6251DblClick(17);
    EXPECT_EQ(panel.walker().depth(), T6251Walker::MaxSteps);

    // Stepping down from 0 shows 63.
    panel.SpinEditT6251->setValue(0);
    panel.SpinEditT6251->stepDown();
    EXPECT_EQ(panel.SpinEditT6251->value(), 63);
    EXPECT_EQ(panel.Label14->text(), "Begin from: 63");
}

TEST_F(PageViews, EachViewKeepsItsOwnBytes)
{
    // T6251 is read, then T5731 overwrites the start of the shared array:
    // the T6251 view still decodes its own table on every spin change.
    WriteFile(work.filePath("Tables/T6251.txt"), Joined(DumpLines(0)));
    // The 128 bytes are the table's 8 lines of 16, all 0x20, so every byte this read puts into the
    // shared array is recognisable.
    WriteFile(work.filePath("Tables/T5731.txt"), Joined(DumpLines(1, QByteArray(128, '\x20'))));
    page.LBtables->setCurrentRow(0);
    page.ButtonRfromFClick();
    page.LBtables->setCurrentRow(1);
    page.LBtablesDblClick();
    // A precondition for the checks below: unless the second read really replaced the first byte,
    // they would pass even for a view that decodes straight from the shared array.
    ASSERT_EQ(reader.tableArray()[0], 0x20);
    PanelT6251 &t6251 = *page.panelT6251;
    t6251.SpinEditT6251->setValue(5);
    EXPECT_EQ(TableGrid::Cell(t6251.StringGridT6251, 3, 1), "20");
    EXPECT_EQ(TableGrid::Cell(t6251.StringGridT6251, 3, 3), "7");
    EXPECT_EQ(TableGrid::Cell(t6251.StringGridT6251, 4, 3), "(3) North");
    ASSERT_EQ(t6251.ListBox1->count(), 1);
    EXPECT_EQ(t6251.ListBox1->item(0)->text(), "0");
    t6251.SpinEditT6251->setValue(0);
    EXPECT_EQ(TableGrid::Cell(t6251.StringGridT6251, 0, 2), "Attendent Processing");
    EXPECT_TRUE(dialogs.shown.isEmpty());

    PanelT6101 t6101(work.path());
    t6101.TableT6101(TablesFixture::Bytes(2));
    t6101.SpinEditClass->setValue(1);
    QList<int> ticked;
    for (int i = 0; i < 80; ++i)
        if (t6101.ticked(i))
            ticked << i;
    // The expected bits include both ends of the 80 items, 0 and 79, and the pair 63 and 64, where
    // the 64 trunk group names end. The parentheses keep the macro from splitting the list at its
    // commas.
    EXPECT_EQ(ticked, (QList<int>{0, 63, 64, 70, 79}));

    // Saving the names rebuilds the list's texts; the ticks stay.
    t6101.CheckListBoxClass->item(10)->setCheckState(Qt::Checked);
    TrunkGroupNames names;
    // One name is given and the other slots are left without one. Group 3, North in the fixture's
    // file, must therefore turn into Free, which shows that the texts come from the names passed
    // in.
    names.setNames({"Renamed"});
    t6101.namesSaved(names);
    EXPECT_EQ(t6101.CheckListBoxClass->count(), 80);
    EXPECT_EQ(t6101.CheckListBoxClass->item(0)->text(), "Group 0 -> Renamed");
    EXPECT_EQ(t6101.CheckListBoxClass->item(3)->text(), "Group 3 -> Free");
    EXPECT_TRUE(t6101.ticked(0));
    EXPECT_TRUE(t6101.ticked(10));
}

TEST_F(Views, SendTablesJumpFromATrunkGroup)
{
    PSendTab view(work.path());
    // Before T5691 or T6271 were read nothing is decoded.
    view.SGt5691DblClick(3);
    view.SGt6271Click();
    EXPECT_EQ(TableGrid::Cell(view.SGSendIstr, 0, 1), "");

    view.TableT6271(TablesFixture::Bytes(4));
    // No row selected: send table 0, all empty instructions.
    EXPECT_EQ(TableGrid::Cell(view.SGSendIstr, 0, 1), "");
    view.TableT5691(TablesFixture::Bytes(3));
    view.TableT5781(TablesFixture::Bytes(5));
    // Cell takes the data row without the header and then the column, while the double-click
    // handler counts the header. Group 5 is thus row 5 here and row 6 in SGt5691DblClick.
    EXPECT_EQ(TableGrid::Cell(view.SGt5691, 2, 1), "South");
    EXPECT_EQ(TableGrid::Cell(view.SGt5691, 5, 1), "Free");
    EXPECT_EQ(TableGrid::Cell(view.SGt5691, 5, 2), "3");

    // Row 3 is group 2, whose send table number is 12. The jump selects that row in SGt6271, which
    // is counted from 0, and fills SGSendIstr with its decoded instructions.
    view.SGt5691DblClick(3); // group 2: send table 12
    EXPECT_EQ(view.SGt6271->currentRow(), 12);
    EXPECT_EQ(TableGrid::Cell(view.SGSendIstr, 0, 2), "Block=1  Wait for Timeout 1");
    EXPECT_EQ(TableGrid::Cell(view.SGSendIstr, 3, 2), "Send Add. Digit Difined in EDB Table 11");
    EXPECT_EQ(TableGrid::Cell(view.SGSendIstr, 6, 2), "Number of Digits Called Number = 6");

    // An STN that names no send table selects nothing.
    TableGrid::SetCell(view.SGt5691, 7, 2, "16");
    // Row 8 is the data row 7 edited just above. The selection must stay at 12 from the earlier
    // jump rather than be cleared or moved to a nearby row.
    view.SGt5691DblClick(8);
    EXPECT_EQ(view.SGt6271->currentRow(), 12);

    view.SGt5691DblClick(6); // group 5: send table 3
    EXPECT_EQ(TableGrid::Cell(view.SGSendIstr, 0, 1), "Pause-Wait for Tone or Timeout");
    EXPECT_EQ(TableGrid::Cell(view.SGSendIstr, 1, 2), "Digit to Be Sent = 1");
    EXPECT_EQ(TableGrid::Cell(view.SGSendIstr, 3, 2), "End (Stop Sending)");
    // The End instruction in row 3 closes the list, so the rows after it stay blank.
    EXPECT_EQ(TableGrid::Cell(view.SGSendIstr, 4, 1), "");
}

TEST_F(PageViews, ExportWritesTheViewAsUtf8Csv)
{
    // A name with a comma, a quote and Cyrillic letters (CP1251 in Class.dat).
    WriteFile(work.filePath("Class.dat"), "Central, \"old\"\r\n\xCC\xEE\xF1\xEA\xE2\xE0\r\n");
    WriteFile(work.filePath("Tables/T5731.txt"), Joined(DumpLines(1)));
    page.LBtables->setCurrentRow(1);
    // The page was built before this test rewrote Class.dat, so the view has to take the names
    // from the file again after its construction for the new ones to reach the CSV.
    page.ButtonRfromFClick();
    const QString path = work.filePath("t5731.csv");
    // The answer is queued before the menu action runs, because the file dialog is answered from
    // this queue while the action is being carried out.
    dialogs.fileAnswers.enqueue(path);
    page.panelT5731->ButtonExport->click();
    ASSERT_EQ(page.OutputMenu->actions().size(), 3);
    EXPECT_EQ(page.OutputMenu->actions()[0]->text(), "Export as CSV...");
    page.OutputMenu->actions()[0]->trigger();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")); // UTF-8, for a spreadsheet
    // The three bytes of the byte order mark are dropped first, otherwise they would become a
    // character in front of the first header cell.
    const QString csv = QString::fromUtf8(bytes.mid(3));
    const QStringList lines = csv.split("\r\n");
    ASSERT_EQ(lines.size(), 66); // header, 64 groups, the final line end
    EXPECT_EQ(lines[0],
              QString::fromUtf8("№,Trunk Group Name,Alternate Truk Group,Seize mode,ST,ARNC"));
    // A field holding a comma or a quote is enclosed in quotes and its inner quotes are doubled,
    // so Central, "old" becomes "Central, ""old""". The CP1251 name arrives as Unicode letters
    // and, having neither character, stays bare.
    EXPECT_EQ(lines[1],
              "0,\"Central, \"\"old\"\"\",(1) \u041C\u043E\u0441\u043A\u0432\u0430,Normal,1,Yes");
    EXPECT_EQ(lines[3], "2,Free,(3) Free,T/P Call,3,Yes");
}

namespace
{

// The default printer is a PDF file here, so what "Print" sends can be read back.
class PdfAsPrinter : public PrinterFactory
{
public:
    // The path given here serves defaultPrinter alone; pdfFile uses the path of its caller. Print
    // and Save as PDF therefore write to separate files and can be checked apart.
    explicit PdfAsPrinter(const QString &path) : path_(path) {}
    std::unique_ptr<PrintCanvas> defaultPrinter() override
    {
        return std::make_unique<PdfCanvas>(path_);
    }
    std::unique_ptr<PrintCanvas> pdfFile(const QString &path) override
    {
        return std::make_unique<PdfCanvas>(path);
    }

private:
    QString path_;
};

QString PdfText(const QString &path)
{
    QProcess p;
    // The -layout option keeps cells of a printed row side by side, and the final "-" sends the
    // text to standard output. If the tool yields nothing, the result is empty and the callers'
    // contains checks fail.
    p.start("pdftotext", {"-layout", path, "-"});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST_F(PageViews, EachViewPrintsAndSavesAsPdfThroughItsMenu)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) missing";
    const QString printed = work.filePath("printer.pdf");
    PdfAsPrinter printers(printed);
    page.setPrinters(&printers);
    WriteFile(work.filePath("Tables/T5731.txt"), Joined(DumpLines(1)));
    WriteFile(work.filePath("Tables/T6101.txt"), Joined(DumpLines(2)));
    const struct {
        int table;
        QPushButton *button;
        const char *header;
        const char *row;
    } views[] = {
        {1, page.panelT5731->ButtonExport, "VEXA PBX Table T5731", "Alternate Truk Group"},
        {2, page.panelT6101->ButtonExport, "VEXA PBX Table T6101-class0", "Toll Access Allowed"},
    };
    for (const auto &v : views) {
        page.LBtables->setCurrentRow(v.table);
        page.ButtonRfromFClick();
        // The printed file has the same path in both rounds. Removing it keeps the second view
        // from being checked against the first view's pages, and clearing the messages lets the
        // count below be exactly 1.
        QFile::remove(printed);
        dialogs.shown.clear();
        v.button->click();
        page.OutputMenu->actions()[1]->trigger(); // Print
        ASSERT_EQ(dialogs.shown.size(), 1) << dialogs.shown.join('\n').toStdString();
        EXPECT_TRUE(dialogs.shown[0].endsWith("pages printed")) << dialogs.shown[0].toStdString();
        QString text = PdfText(printed);
        EXPECT_TRUE(text.contains(v.header)) << text.toStdString();
        EXPECT_TRUE(text.contains(v.row)) << text.toStdString();
        EXPECT_TRUE(text.contains("Page 1"));

        const QString saved = work.filePath("saved.pdf");
        dialogs.fileAnswers.enqueue(saved);
        // The button is clicked again before the second action, so that the shared output menu is
        // opened for this view each time.
        v.button->click();
        page.OutputMenu->actions()[2]->trigger(); // Save as PDF...
        text = PdfText(saved);
        EXPECT_TRUE(text.contains(v.header)) << text.toStdString();
        EXPECT_TRUE(text.contains(v.row));
    }
}

TEST(TableGrid, CsvKeepsLeadingZerosForASpreadsheet)
{
    QTableWidget grid(1, 4);
    const QStringList cells{"02", "0", "0345", "Moscow, 02"};
    for (int c = 0; c < 4; ++c)
        grid.setItem(0, c, new QTableWidgetItem(cells[c]));
    const QString csv = TableGrid::ToCsv(&grid);
    // A text with a leading zero is written as a formula: 02 becomes ="02", and CSV quoting turns
    // that into "=""02""". A lone 0 loses nothing as a number and stays plain, and the last cell
    // is quoted just for its comma. The leading line end in the pattern ties the match to the
    // whole row.
    EXPECT_TRUE(csv.endsWith("\r\n\"=\"\"02\"\"\",0,\"=\"\"0345\"\"\",\"Moscow, 02\"\r\n"))
        << csv.toStdString();

    // LibreOffice reads the cells as the texts they were, with "Evaluate
    // formulas" ticked in its import (the 13th option), as the manual says.
    QTemporaryDir dir;
    const QString path = dir.filePath("t.csv");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\xEF\xBB\xBF" + csv.toUtf8());
    }
    QProcess lo;
    // A profile inside the temporary folder keeps the run apart from the user's own settings and
    // from an office instance that is already open.
    lo.start("soffice",
             {"-env:UserInstallation=" + QUrl::fromLocalFile(dir.filePath("p")).toString(),
              "--headless", "--infilter=CSV:44,34,76,1,,0,false,true,false,false,false,-1,true",
              "--convert-to", "csv:Text - txt - csv (StarCalc):59,34,76", "--outdir",
              dir.filePath("out"), path});
    // waitForFinished also returns false when the program could not be started, so the test stops
    // here in that case as well as after two minutes.
    ASSERT_TRUE(lo.waitForFinished(120000));
    QFile back(dir.filePath("out/t.csv"));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly)) << lo.readAllStandardError().toStdString();
    const QList<QByteArray> rows = back.readAll().split('\n');
    ASSERT_GE(rows.size(), 2);
    // Row 0 is the header. The converter writes semicolons between cells, so the comma in the last
    // one needs no quotes, and trimmed removes a carriage return if one was left by the split.
    EXPECT_EQ(rows[1].trimmed(), "02;0;0345;Moscow, 02");
}
