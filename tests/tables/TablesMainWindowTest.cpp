// The tables page in the main window: a read through the window's own
// serial link, engine, status bar, log file and working folder.

#include "ConsoleHarness.h"
#include "TablesTestSupport.h"

#include "common/core/Clock.h"
#include "operations/core/OperationEngine.h"
#include "settings/core/SettingsFiles.h"
#include "tables/ui/PSendTab.h"
#include "tables/ui/TableGrid.h"
#include "tables/ui/TablesPage.h"
#include "terminal/core/MemorySerialLink.h"
#include "terminal/ui/TForm1.h"

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace TablesTest;

// Reads one table through the complete main window, with an in-memory serial link in place of the
// PBX. The page's button starts the job, hand-made engine ticks send the command, and the injected
// answer then has to reach the grid, the status panel, the table file and the log. The settings
// and Class.dat are written before the window is built.
TEST(TablesMainWindow, AReadFromThePageThroughTheWindow)
{
    qputenv("VEXAPBX_PORTS", "/dev/vexa-test-port");
    ConsoleHarness h;
    WriteFile(h.work.filePath("Setings.ini"), SetingsIniBytes({7, 0, 1, 0, 1, 20}));
    WriteFile(h.work.filePath("Class.dat"), TablesFixture::ClassDat());
    MemorySerialLink link;
    TForm1 form(h.options(&link));
    OperationEngine &engine = form.engine();
    // With automatic ticks off, the job advances only when the test calls Timer1Timer.
    engine.setAutomaticTicks(false);
    h.dialogs.shown.clear(); // start-up's word about the missing cos.dat

    TablesPage *page = form.TablesPageWidget;
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(form.TabSheet3->isAncestorOf(page));
    EXPECT_TRUE(QDir(h.work.filePath("Tables")).exists());

    page->LBtables->setCurrentRow(TableCatalogue::T5691);
    page->ButtonTabStartClick();
    EXPECT_EQ(page->Label3->text(), "Please wait. Reading data.");
    engine.Timer1Timer();
    // The command names the first and last address: 5C75 to 5CB4 is 64 bytes.
    EXPECT_EQ(link.sentBytes(), QByteArray("gr cd1 5C75 5CB4."));
    EXPECT_EQ(form.panelText(7), "Table T5691");
    // While the read runs, From PBX starts nothing else.
    page->ButtonTabStartClick();
    EXPECT_EQ(link.sentBytes(), QByteArray("gr cd1 5C75 5CB4."));

    link.inject("gr cd1 5C75 5CB4.\r\n" + Joined(DumpLines(TableCatalogue::T5691)) +
                "**RC 0001 E0\r\n\r\n>");
    // The tick limit turns a job that never ends into a failed check below instead of a hang.
    for (int i = 0; i < 5 && engine.jobRunning(); ++i)
        engine.Timer1Timer();
    EXPECT_FALSE(engine.jobRunning());
    EXPECT_EQ(form.panelText(7), "Stoped");
    EXPECT_EQ(page->Label3->text(), "Choice Table to read.");
    EXPECT_EQ(TableGrid::Cell(page->pSendTab->SGt5691, 5, 2), "3");
    EXPECT_EQ(TableGrid::Cell(page->pSendTab->SGt5691, 3, 1), "North");
    // The file keeps the dump lines alone, without the command's echo, the RC line or the prompt.
    EXPECT_EQ(ReadFile(h.work.filePath("Tables/T5691.txt")), Joined(DumpLines(TableCatalogue::T5691)));
    const QByteArray log = ReadFile(h.program.filePath("logarch/2007/03-07.LOG"));
    EXPECT_TRUE(log.contains("05-03-07 10:00:00 gr cd1 5C75 5CB4.Table T5691\r\n"))
        << log.toStdString();
    EXPECT_TRUE(h.dialogs.shown.isEmpty()) << h.dialogs.shown.join('\n').toStdString();
}
