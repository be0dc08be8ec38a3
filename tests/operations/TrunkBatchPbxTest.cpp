// Trunk jobs and the spreadsheet batch against the simulated exchange over a
// real pseudo-terminal. The exchange traces every command it receives, so
// the tests check exactly what went out, in order; the batch test then reads
// the exchange's status cells back to see which extensions ended out of
// service.

#include "ExchangeQuiet.h"
#include "PbxSim.h"
#include "ScriptedDialogs.h"
#include "WorkbookFixtures.h"
#include "common/core/Waiter.h"
#include "operations/core/ExtensionDirectory.h"
#include "operations/core/OperationEngine.h"
#include "operations/core/SpreadsheetBatch.h"
#include "operations/core/TrunkTable.h"
#include "terminal/core/IdleLogin.h"
#include "terminal/core/QtSerialLink.h"
#include "terminal/core/ReceivePath.h"
#include "terminal/core/TerminalScreen.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace
{

// Drives trunk jobs and spreadsheet batches through the real engine and serial link and judges
// them by the exchange's own trace file. The fixture starts the simulator with a trace path, opens
// the link to it and builds the engine with its timer off; runJob then alternates ticks and
// settling until the job ends. The trace grows through a whole test, so later checks skip the
// commands of earlier jobs. Pauses asked of the waiter only process pending events, so no test
// sleeps there.
class NoPause : public Waiter
{
public:
    void pause(int) override { QCoreApplication::processEvents(); }
};

class TrunkBatchPbx : public ::testing::Test
{
protected:
    void startExchange(const QStringList &extra = {})
    {
        // Set before the start because the simulator gets the path as an argument, and trace()
        // later reads the same file.
        tracePath = work.filePath("trace.txt");
        ASSERT_TRUE(sim.start(QStringList{"--trace", tracePath} + extra))
            << sim.errorText().toStdString();
        // Without capture files the received text goes to the screen alone.
        receive = std::make_unique<ReceivePath>(screen, nullptr);
        ASSERT_TRUE(link.open(sim.devicePath(), 9600));
        QObject::connect(&link, &SerialLink::chunkReceived, receive.get(),
                         &ReceivePath::SerialPortNG1RxClusterEvent);
        login = std::make_unique<IdleLogin>(
            screen, waiter, dialogs,
            IdleLogin::Hooks{[this](const QByteArray &b) { link.send(b); }, [] { return false; },
                             [] { return QByteArray(); }, [] {}});
        // Log entries are dropped and capture counts as off, since these tests look at the trace
        // instead. The time-out text is fetched from the member at each call.
        engine = std::make_unique<OperationEngine>(
            screen, *login, dialogs,
            OperationEngine::Hooks{[this](const QByteArray &b) { link.send(b); },
                                   [](const QByteArray &) {}, [] { return false; },
                                   [this] { return timeoutText; }});
        engine->setAutomaticTicks(false);
        receive->operationRunning = [this] { return engine->jobRunning(); };
        settle();
    }

    void settle(int quietMs = 60, int limitMs = 3000) { SettleScreen(screen, quietMs, limitMs); }

    bool runJob(int maxTicks = 80)
    {
        return RunJobToEnd(
            *engine, [this] { settle(); }, maxTicks);
    }

    QList<QByteArray> trace() const
    {
        // Reads the file afresh on each call and returns all commands since the start, including
        // the reads that statusOf sends.
        QFile f(tracePath);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = f.readAll().split('\n');
        lines.removeAll(QByteArray());
        return lines;
    }

    // The status cell of an extension, read from the exchange with gr cd1.
    int statusOf(quint16 sid)
    {
        // Index 1 gives CF29 + 1 = CF2A, the same cell as 2201 + AD29 for the first extension of
        // the small directory below. The sum is an int and keeps four digits up to index 30D6 hex.
        const QByteArray address =
            QByteArray::number(0xCF29 + sid, 16).toUpper().rightJustified(4, '0');
        // Goes straight to the link, past the engine, so call it only when no job is running.
        link.send("gr cd1 " + address + ".");
        settle();
        // Searches from the bottom so that a newer dump of the same cell wins over an older one
        // still on the screen.
        for (int i = screen.lineCount() - 1; i >= 0; --i) {
            const QByteArray line = screen.line(i);
            // A dump line starts with a blank, so its address is at positions 1 to 4. The echo "gr
            // cd1 CF2A." has "r cd" there and is passed over. Nine characters are needed for both
            // data digits.
            if (line.size() >= 9 && line.mid(1, 4) == address)
                return line.mid(7, 2).toInt(nullptr, 16);
        }
        // No dump line was found. Two hex digits give 0 to 255, so -1 cannot be a cell value.
        return -1;
    }

    QTemporaryDir work;
    QString tracePath;
    PbxSim sim;
    TerminalScreen screen;
    QtSerialLink link;
    NoPause waiter;
    ScriptedDialogs dialogs;
    std::unique_ptr<ReceivePath> receive;
    std::unique_ptr<IdleLogin> login;
    std::unique_ptr<OperationEngine> engine;
    // Short, so that an item the exchange refuses ends its job well within the ticks runJob
    // allows.
    QString timeoutText = "3";
};

} // namespace

TEST_F(TrunkBatchPbx, OosInsOfFourDigitTrunksAndAnUnequippedTrunk)
{
    startExchange({"--unequipped-trunks", "77"});
    TrunkTable table;
    table.setRow(1, {"North", "A", "1", "1234"});
    table.setRow(2, {"North", "A", "2", "5"});
    const TrunkJob job = BuildTrunkJob(TrunkOperation::OosIns, table.channels({"North"}), 0);
    ASSERT_TRUE(job.ok());
    ASSERT_TRUE(engine->startCommandList(2, job.items));
    ASSERT_TRUE(runJob());
    // Each trunk goes out and comes back in before the next one is touched, so one trunk of the
    // list at a time is out of service.
    EXPECT_EQ(trace(), (QList<QByteArray>{"force trk nr 1234 oos.", "force trk nr 1234 ins.",
                                          "force trk nr 5 oos.", "force trk nr 5 ins."}));
    EXPECT_EQ(engine->panel7Text(), "Stoped");
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join("; ").toStdString();

    // An unequipped trunk answers with an error line, not E0: the job ends
    // by time-out on that item and sends nothing after it.
    table.setRow(3, {"South", "B", "1", "77"});
    table.setRow(4, {"South", "B", "2", "78"});
    ASSERT_TRUE(engine->startCommandList(
        2, BuildTrunkJob(TrunkOperation::Oos, table.channels({"South"}), 0).items));
    ASSERT_TRUE(runJob());
    // The first four entries belong to the job above. Trunk 78 is missing because the job ended at
    // 77.
    EXPECT_EQ(trace().mid(4), (QList<QByteArray>{"force trk nr 77 oos."}));
    EXPECT_EQ(dialogs.shown, QStringList{"error: Error in state = 1 by Trunk 77"});
}

TEST_F(TrunkBatchPbx, BatchLeavesExactlyTheUnlistedExtensionsOutOfService)
{
    // A small exchange: five extensions, station indexes 1 to 5.
    const QString cos = work.filePath("cos.dat");
    {
        // The inner block closes the file, so its content is complete before the simulator and the
        // directory read it.
        QFile f(cos);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("0345\t2201\r\n1000\t2202\r\n1001\t2203\r\n1002\t2204\r\n1003\t2205\r\n");
    }
    startExchange({"--cos", cos});
    ExtensionDirectory directory;
    ASSERT_EQ(directory.loadFile(cos).loaded, 5);
    const QString list = work.filePath("list.csv");
    {
        QFile f(list);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 1001 and 0345 are in the directory, 9999 is not. The heading line must not count as a
        // number.
        f.write("Name,Ext\r\nSmith,1001\r\nBrown,0345\r\nJones,9999\r\n");
    }
    SpreadsheetBatchStarter starter(*engine, directory, dialogs);
    // Queues the answer to the file question that starter.start is going to ask.
    dialogs.fileAnswers << list;
    // Operation 0 takes out of service the directory's extensions that the list does not name;
    // operation 1, further down, puts the named ones in service.
    ASSERT_TRUE(starter.start(0, work.path()));
    ASSERT_TRUE(runJob());
    EXPECT_EQ(trace(), (QList<QByteArray>{"force ext nr 1000 oos.", "force ext nr 1002 oos.",
                                          "force ext nr 1003 oos."}));
    const int in = 0x01, out = 0x80;
    // The indexes follow the lines of cos.dat: 1 is 0345, 2 is 1000, 3 is 1001, 4 is 1002, 5 is
    // 1003. Each call sends its own read, and a braced list is evaluated from left to right, so
    // the reads do not mix.
    EXPECT_EQ((QList<int>{statusOf(1), statusOf(2), statusOf(3), statusOf(4), statusOf(5)}),
              (QList<int>{in, out, in, out, out}));

    // ins of the listed ones touches only those in the directory.
    dialogs.fileAnswers << list;
    ASSERT_TRUE(starter.start(1, work.path()));
    ASSERT_TRUE(runJob());
    QList<QByteArray> forced;
    // The status reads above are in the trace too, so only the force commands are kept.
    for (const QByteArray &t : trace())
        if (t.startsWith("force"))
            forced << t;
    // Skips the three oos commands of the first batch. 345 comes before 1001 although the list
    // names them the other way round, the leading zero is gone, and 9999 gives no command.
    EXPECT_EQ(forced.mid(3),
              (QList<QByteArray>{"force ext nr 345 ins.", "force ext nr 1001 ins."}));
}

TEST_F(TrunkBatchPbx, BatchFromFilesOtherProgramsMadeSendsExactlyItsCommandsOrNone)
{
    const QString cos = work.filePath("cos.dat");
    {
        QFile f(cos);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("0345\t2201\r\n1000\t2202\r\n1001\t2203\r\n1002\t2204\r\n1003\t2205\r\n");
    }
    startExchange({"--cos", cos});
    ExtensionDirectory directory;
    ASSERT_EQ(directory.loadFile(cos).loaded, 5);
    SpreadsheetBatchStarter starter(*engine, directory, dialogs);
    QString why;

    // The list saved by LibreOffice as ";" CSV: the heading and one name
    // hold a comma, which the first line alone would take for the
    // separator.
    const QString sheet = MakeWithPython(work.filePath("list.xlsx"), R"(
import sys, openpyxl
wb = openpyxl.Workbook(); ws = wb.active
for row in (('Фамилия, Име', 'Вътрешен'), ('Иванов, Иван', 1001), ('Brown', '0345'),
            ('Green', 1003)):
    ws.append(row)
wb.save(sys.argv[1])
)",
                                         why);
    ASSERT_FALSE(sheet.isEmpty()) << why.toStdString();
    // In the filter options 59 is the character code of the semicolon and 34 that of the double
    // quote.
    const QString csv =
        ConvertWithLibreOffice(sheet, "csv:Text - txt - csv (StarCalc):59,34,76", work.path(), why);
    ASSERT_FALSE(csv.isEmpty()) << why.toStdString();
    dialogs.fileAnswers << csv;
    ASSERT_TRUE(starter.start(0, work.path())) << dialogs.shown.join("; ").toStdString();
    ASSERT_TRUE(runJob());
    // 1001, 0345 and 1003 are listed, which leaves 1000 and 1002 of the five extensions.
    EXPECT_EQ(trace(), (QList<QByteArray>{"force ext nr 1000 oos.", "force ext nr 1002 oos."}));
    EXPECT_TRUE(dialogs.shown.contains(
        "information: The directory file lists 3 numbers; 3 of them are extensions of the "
        "directory.\nOf the directory's 5 extensions, 3 stay in service and 2 are taken out of "
        "service.\nThe batch will send 2 commands:\nforce ext nr 1000 oos.\n"
        "force ext nr 1002 oos."))
        << dialogs.shown.join("; ").toStdString();

    // Formulas stored without results (openpyxl), and the list whose sheet
    // was damaged: refused, and nothing reaches the exchange.
    const QString formulas =
        MakeWithPython(work.filePath("formulas.xlsx"), OpenpyxlFormulaList, why);
    ASSERT_FALSE(formulas.isEmpty()) << why.toStdString();
    const QString damaged = work.filePath("damaged.xlsx");
    // Turns each closing cell tag into plain text, so the sheet is no longer well-formed XML while
    // the zip around it stays readable.
    ASSERT_TRUE(RewriteZip(sheet, damaged, [](const QString &name, QByteArray &data) {
        if (name == "xl/worksheets/sheet1.xml")
            data.replace("</c>", "3/c>");
    }));
    for (const QString &path : {formulas, damaged}) {
        // Emptied for each file, so that the message checked below comes from this start and not
        // from the one before.
        dialogs.shown.clear();
        dialogs.fileAnswers << path;
        EXPECT_FALSE(starter.start(0, work.path()));
        ASSERT_FALSE(dialogs.shown.isEmpty());
        EXPECT_TRUE(dialogs.shown.last().startsWith("error: Cannot read the directory file"))
            << dialogs.shown.last().toStdString();
        EXPECT_FALSE(engine->jobRunning());
        // Gives a wrongly sent command time to reach the trace before the count is taken.
        settle();
        // The two commands are those of the CSV batch above; a refused file adds none.
        EXPECT_EQ(trace().size(), 2) << path.toStdString();
    }
}
