// The tables page against the simulated exchange over a real
// pseudo-terminal: the real serial link, receive path, screen, engine and
// reader. The test calls the engine's tick itself and lets the exchange's
// answer arrive between ticks.

#include "EngineFixture.h"
#include "ExchangeQuiet.h"
#include "PbxSim.h"
#include "TablesTestSupport.h"
#include "tables/core/TableFile.h"
#include "tables/core/TableReader.h"
#include "tables/ui/PSendTab.h"
#include "tables/ui/PanelT5731.h"
#include "tables/ui/PanelT6101.h"
#include "tables/ui/PanelT6251.h"
#include "tables/ui/TableGrid.h"
#include "tables/ui/TablesPage.h"
#include "terminal/core/QtSerialLink.h"
#include "terminal/core/ReceivePath.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <memory>

using namespace TablesTest;

namespace
{

// Reads tables from a simulated exchange and checks the bytes, files, views and log entries that
// result. startExchange has to come first in each test: it starts the simulator, opens its device
// and builds the receive path, engine, reader and page on top of one another. After that a job
// moves on by engine ticks with a pause after them for the answer, while the sent, logged and
// loaded lists record what passed through the hooks and the tableLoaded signal.
class TablesPbx : public ::testing::Test
{
protected:
    void startExchange(const QStringList &options = {})
    {
        ASSERT_TRUE(sim.start(options)) << sim.errorText().toStdString();
        WriteFile(work.filePath("Class.dat"), TablesFixture::ClassDat());
        receive = std::make_unique<ReceivePath>(screen, nullptr);
        ASSERT_TRUE(link.open(sim.devicePath(), 9600));
        // Connected before the engine exists, so no answer to a command can be missed.
        QObject::connect(&link, &SerialLink::chunkReceived, receive.get(),
                         &ReceivePath::SerialPortNG1RxClusterEvent);
        engine = std::make_unique<OperationEngine>(
            screen, gate, dialogs,
            OperationEngine::Hooks{[this](const QByteArray &b) { send(b); },
                                   [this](const QByteArray &e) { logged << e; },
                                   [] { return true; }, [] { return QString("20"); }});
        engine->setAutomaticTicks(false);
        // The lambda looks the engine up when it is called, so it follows whatever the engine
        // pointer holds at that time.
        receive->operationRunning = [this] { return engine->jobRunning(); };
        reader = std::make_unique<TableReader>(
            *engine, dialogs, work.path(),
            TableReader::Hooks{[this](const QByteArray &b) { send(b); }, [] { return "20"; }});
        QObject::connect(reader.get(), &TableReader::tableLoaded,
                         [this](int, const QByteArray &b) { loaded << b; });
        page = std::make_unique<TablesPage>(*reader, dialogs);
        page->resize(1100, 700);
        page->show();
        // Output from the start-up is allowed to arrive first, and sent is then emptied, because
        // the tests compare the whole list with the commands they expect.
        settle();
        sent.clear();
    }

    // The engine and the reader both send through here, so sent holds the bytes of both in the
    // order they went out.
    void send(const QByteArray &b)
    {
        sent << b;
        link.send(b);
    }

    void settle(int quietMs = 80, int limitMs = 5000)
    {
        SettleScreen(screen, quietMs, limitMs);
    }

    bool runJob(int maxTicks = 30)
    {
        return RunJobToEnd(*engine, [this] { settle(); }, maxTicks);
    }

    void readFromPbx(int index)
    {
        page->LBtables->setCurrentRow(index);
        page->ButtonTabStartClick();
        // Checked before any tick: if the click had started nothing, waiting for the end of a job
        // would show nothing about the read.
        ASSERT_TRUE(engine->jobRunning());
        ASSERT_TRUE(runJob());
    }

    // A file that can't be opened gives empty text, which the line counts in the tests then report
    // as 0 lines.
    QByteArray fileText(int index)
    {
        QFile f(TableFile::WritePath(work.path(), TableCatalogue::Info(index).name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir work;
    PbxSim sim;
    TerminalScreen screen;
    QtSerialLink link;
    FakeGate gate;
    ScriptedDialogs dialogs;
    // Created in startExchange, since the link needs the running simulator's device path. Members
    // are destroyed in reverse order, so the page goes before the reader, the reader before the
    // engine, and all of them before the link and the screen.
    std::unique_ptr<ReceivePath> receive;
    std::unique_ptr<OperationEngine> engine;
    std::unique_ptr<TableReader> reader;
    std::unique_ptr<TablesPage> page;
    QList<QByteArray> sent, logged, loaded;
};

// What each view shows of the sample tables, cell by cell.
QStringList ViewSnapshot(TablesPage &page, int index)
{
    QStringList s;
    auto grid = [&s](QTableWidget *g) {
        for (int r = 0; r < g->rowCount(); ++r)
            for (int c = 0; c < g->columnCount(); ++c)
                s << TableGrid::Cell(g, r, c);
    };
    switch (index) {
    case TableCatalogue::T6251:
        grid(page.panelT6251->StringGridT6251);
        break;
    case TableCatalogue::T5731:
        grid(page.panelT5731->StringGridT5731);
        break;
    case TableCatalogue::T6101:
        for (int i = 0; i < page.panelT6101->CheckListBoxClass->count(); ++i)
            s << page.panelT6101->CheckListBoxClass->item(i)->text() +
                     (page.panelT6101->ticked(i) ? "+" : "-");
        break;
    // T5691, T6271 and T5781 share one tab, so a read of any of them is compared over all three
    // grids.
    default:
        grid(page.pSendTab->SGt5691);
        grid(page.pSendTab->SGt6271);
        grid(page.pSendTab->SGSendIstr);
        break;
    }
    return s;
}

} // namespace

TEST_F(TablesPbx, EachTableFromTheExchangeThenFromItsFile)
{
    startExchange();
    for (int i = 0; i < TableCatalogue::Count; ++i) {
        const TableInfo &t = TableCatalogue::Info(i);
        sent.clear();
        loaded.clear();
        readFromPbx(i);
        EXPECT_EQ(sent, QList<QByteArray>{TableCatalogue::CommandToSend(i)}) << t.name;
        ASSERT_EQ(loaded.size(), 1) << t.name;
        EXPECT_EQ(loaded[0], TablesFixture::Bytes(i)) << t.name;
        const QByteArray file = fileText(i);
        EXPECT_EQ(file.count("\r\n"), t.lines) << t.name;
        // Equal counts of CR LF and of LF alone mean that no line ends in a bare line feed.
        EXPECT_EQ(file.count('\n'), t.lines) << t.name;
        EXPECT_EQ(page->Label3->text(), "Choice Table to read.");

        // VEXA_TABLES_SCREENSHOTS=folder keeps a picture of each view.
        const QString shots = qEnvironmentVariable("VEXA_TABLES_SCREENSHOTS");
        if (!shots.isEmpty()) {
            page->grab().save(shots + "/" + t.name + ".png", "PNG");
            if (i == TableCatalogue::T6251) {
                page->panelT6251->StringGridT6251DblClick(2);
                page->panelT6251->StringGridT6251DblClick(16);
                page->grab().save(shots + "/T6251-path.png", "PNG");
                // The two double-clicks have moved the view along a path; loading the bytes again
                // puts it back at the start before the snapshot is taken.
                page->panelT6251->TableT6251(loaded[0]);
            }
            if (i == TableCatalogue::T5781) {
                page->pSendTab->SGt5691DblClick(3);
                page->grab().save(shots + "/PSendTab.png", "PNG");
            }
        }

        const QStringList fromPbx = ViewSnapshot(*page, i);
        // Reads back the file that the exchange read has just written, so equal bytes and an equal
        // snapshot show that nothing was lost on the way through it.
        page->ButtonRfromFClick();
        ASSERT_EQ(loaded.size(), 2) << t.name;
        EXPECT_EQ(loaded[1], loaded[0]) << t.name;
        EXPECT_EQ(ViewSnapshot(*page, i), fromPbx) << t.name;
    }
    // Each table was read twice but logged once: reads from a file add no entry.
    EXPECT_EQ(logged.size(), TableCatalogue::Count);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();

    // The views show the sample tables.
    QTableWidget *g6251 = page->panelT6251->StringGridT6251;
    EXPECT_EQ(TableGrid::Cell(g6251, 1, 2), "Non Completed Code");
    EXPECT_EQ(TableGrid::Cell(g6251, 1, 3), "12");
    EXPECT_EQ(TableGrid::Cell(page->panelT5731->StringGridT5731, 2, 2), "(3) North");
    EXPECT_EQ(TableGrid::Cell(page->pSendTab->SGt5691, 5, 2), "3");
    EXPECT_EQ(TableGrid::Cell(page->pSendTab->SGt5691, 0, 3), "MD");
    EXPECT_EQ(TableGrid::Cell(page->pSendTab->SGt6271, 3, 1), "10 31 32 70 00 00 00 00 ");
    EXPECT_TRUE(page->panelT6101->ticked(0));
}

TEST_F(TablesPbx, APageBreakInsideTheDumpStillGivesTheExchangesBytes)
{
    startExchange({"--page-break", "50"});
    readFromPbx(TableCatalogue::T6251);
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded[0], TablesFixture::Bytes(TableCatalogue::T6251));
    EXPECT_EQ(fileText(TableCatalogue::T6251).count("\r\n"), 192);
    int breaks = 0;
    for (int i = 0; i < screen.lineCount(); ++i)
        breaks += screen.line(i) == "-- PAGE --";
    // 192 dump lines with a break every 50 give 3 breaks. Counting them on the screen proves that
    // they did occur, although the bytes and the file show no trace of them.
    EXPECT_EQ(breaks, 3);
}

TEST_F(TablesPbx, StopSendsEscOnceAndTheExchangeAbortsTheDump)
{
    // A slow line, so the dump is still running when Stop comes.
    startExchange({"--bps", "960"});
    page->LBtables->setCurrentRow(TableCatalogue::T6251);
    page->ButtonTabStartClick();
    engine->Timer1Timer();
    // The whole dump is 192 lines of 71 characters with their line ends, over 13,000 characters,
    // which takes well over a minute at 960 bits a second. A wait of 300 ms therefore ends in the
    // middle of it.
    settle(300, 300);
    page->ButtonTabStopClick();
    ASSERT_TRUE(runJob(5));
    // The range bb2a to c729 is 3072 bytes, the 192 lines of 16. The single byte 27 is ESC, and
    // comparing the whole list shows that it went out once.
    EXPECT_EQ(sent, (QList<QByteArray>{"gr cd1 bb2a c729.", QByteArray(1, 27)}));
    // The job has already ended here; this wait is for the exchange's own message about the abort.
    settle(300, 3000);
    bool aborted = false;
    for (int i = 0; i < screen.lineCount(); ++i)
        aborted |= screen.line(i).contains("DUMP ABORTED");
    EXPECT_TRUE(aborted);
    // A stopped read delivers no table and leaves no log entry, even though part of the dump had
    // arrived.
    EXPECT_TRUE(loaded.isEmpty());
    EXPECT_TRUE(logged.isEmpty());
    EXPECT_EQ(page->Label3->text(), "Choice Table to read.");
}
