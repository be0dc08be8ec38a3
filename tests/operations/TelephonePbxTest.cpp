// Telephone jobs against the simulated exchange over a real pseudo-terminal:
// the real serial link, receive path, screen, capture/log files and login.
// The test calls the engine's tick itself and, between ticks, lets the
// exchange's answer arrive.

#include "ExchangeQuiet.h"
#include "PbxSim.h"
#include "QtPrinters.h"
#include "QuickWaiter.h"
#include "SampleData.h"
#include "ScriptedDialogs.h"
#include "common/core/Clock.h"
#include "common/core/Waiter.h"
#include "operations/core/ExtensionDirectory.h"
#include "operations/core/OperationEngine.h"
#include "operations/core/TelephoneOperations.h"
#include "terminal/core/CaptureFiles.h"
#include "terminal/core/IdleLogin.h"
#include "terminal/core/QtSerialLink.h"
#include "terminal/core/ReceivePath.h"
#include "terminal/core/TerminalScreen.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace TelephoneOperation;

namespace
{

// Runs telephone jobs through the production parts wired together, with a simulated exchange at
// the far end of a pseudo-terminal. A test starts a job through ops, which fills the engine; each
// Timer1Timer call may send a command through sendToPort, and settle lets the reply travel over
// link and receive into screen, where the next tick finds it. What went out, the panel texts and
// the progress are collected in lists and compared as whole sequences. startExchange must come
// first, since the parts held by pointer do not exist before it.
class TelephonePbx : public ::testing::Test
{
protected:
    // Starts the exchange seeded from the sample cos.dat and wires the
    // console's parts the way the main window does.
    void startExchange(const QStringList &extra = {})
    {
        // The directory and the simulator load the same file, so the cell addresses the console
        // computes match the cells the exchange holds.
        ASSERT_TRUE(directory.loadFile(DataFile("cos.dat")).fileFound);
        ASSERT_TRUE(sim.start(QStringList{"--cos", DataFile("cos.dat")} + extra))
            << sim.errorText().toStdString();
        files = std::make_unique<CaptureFiles>(programDir.path(), clock);
        ASSERT_TRUE(files->switchOnForToday().isEmpty());
        receive = std::make_unique<ReceivePath>(screen, files.get());
        // The path of the pseudo-terminal is known only once the simulator has started, so the
        // link opens after sim.start.
        ASSERT_TRUE(link.open(sim.devicePath(), 9600));
        QObject::connect(&link, &SerialLink::chunkReceived, receive.get(),
                         &ReceivePath::SerialPortNG1RxClusterEvent);
        login = std::make_unique<IdleLogin>(
            screen, waiter, dialogs,
            IdleLogin::Hooks{[this](const QByteArray &b) { sendToPort(b); }, [] { return true; },
                             [] { return QByteArray("vexa"); }, [] {}});
        // The hooks capture this and look at the fixture at the moment of the call. A test can
        // therefore change timeoutText or switch capture off after startExchange and the running
        // engine sees it. writeLog returns an error text, so empty means the line was written.
        engine = std::make_unique<OperationEngine>(
            screen, *login, dialogs,
            OperationEngine::Hooks{
                [this](const QByteArray &b) { sendToPort(b); },
                [this](const QByteArray &e) { ASSERT_TRUE(files->writeLog(e).isEmpty()); },
                [this] { return files->switchOn(); }, [this] { return timeoutText; }});
        // With the engine's own timer off, a tick happens only when a test asks for it, which
        // makes tick counts exact.
        engine->setAutomaticTicks(false);
        // The receive path is built before the engine, so this callback can be filled in only now.
        receive->operationRunning = [this] { return engine->jobRunning(); };
        QObject::connect(engine.get(), &OperationEngine::panel7Changed,
                         [this](const QByteArray &t) { panel7 << t; });
        QObject::connect(engine.get(), &OperationEngine::progressChanged,
                         [this](const QString &t) { progress << t; });
        ops = std::make_unique<TelephoneOperations>(*engine, directory, dialogs);
        // Takes in whatever the exchange prints on connection, so that it cannot be mistaken for
        // the answer to the first command.
        settle();
        sent.clear();
    }

    void sendToPort(const QByteArray &b)
    {
        // Recorded before it is sent, so the list shows the engine's order even when the exchange
        // never answers.
        sent << b;
        link.send(b);
    }

    // Runs events until the exchange has been quiet for a moment.
    void settle(int quietMs = 60, int limitMs = 3000) { SettleScreen(screen, quietMs, limitMs); }

    // One tick, then the exchange's answer to whatever it sent.
    void tick()
    {
        engine->Timer1Timer();
        settle();
    }

    // Ticks until the job ends; false if it is still running after max ticks.
    bool runJob(int maxTicks = 60)
    {
        return RunJobToEnd(
            *engine, [this] { settle(); }, maxTicks);
    }

    QList<QByteArray> logLines() const
    {
        // A log file that cannot be opened, for example because none was written, gives an empty
        // list just as an empty log does.
        QFile f(files->logPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = f.readAll().split('\n');
        lines.removeAll(QByteArray());
        // Splitting at the line feed leaves the carriage return of a CR LF ending on each line; it
        // is cut here so that expected lines need no line ending.
        for (QByteArray &l : lines)
            l.chop(l.endsWith('\r') ? 1 : 0);
        return lines;
    }

    QList<QByteArray> screenLinesContaining(const QByteArray &text) const
    {
        QList<QByteArray> found;
        // Goes from the top down, so last() of the result is the newest matching line.
        for (int i = 0; i < screen.lineCount(); ++i)
            if (screen.line(i).contains(text))
                found << screen.line(i);
        return found;
    }

    QString numberFile(const QByteArray &text)
    {
        const QString path = programDir.filePath("numbers.txt");
        // Each call overwrites the same numbers.txt. The file is closed when f goes out of scope,
        // so the text is on disk before the caller passes the path on.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }

    // 2007-03-05 12:00:00: log lines begin "05-03-07 12:00:00 ".
    ManualClock clock;
    QTemporaryDir programDir;
    PbxSim sim;
    TerminalScreen screen;
    QtSerialLink link;
    QuickWaiter waiter;
    ScriptedDialogs dialogs;
    ExtensionDirectory directory;
    // These parts hold references to the objects above and to one another. Members are destroyed
    // in reverse order, so ops goes before engine, and engine before login and screen.
    std::unique_ptr<CaptureFiles> files;
    std::unique_ptr<ReceivePath> receive;
    std::unique_ptr<IdleLogin> login;
    std::unique_ptr<OperationEngine> engine;
    std::unique_ptr<TelephoneOperations> ops;
    QString timeoutText;
    QList<QByteArray> sent;
    QList<QByteArray> panel7;
    QStringList progress;
};

// An expected log line is this stamp, the command with its full stop, and directly after it the
// panel label, as in "force ext nr 102 oos.Telephone 102".
const QByteArray Stamp = "05-03-07 12:00:00 ";

} // namespace

TEST_F(TelephonePbx, OosOfATypedListAndOfANumberFile)
{
    startExchange();
    // The fields are the operation, the typed numbers, a number file, the first monitor task and
    // the value to write. The blank after the comma is dropped, while the zero of 0100 stays in
    // the command.
    ASSERT_TRUE(ops->start({Oos, "0100, 102", {}, 0, {}}));
    ASSERT_TRUE(runJob());
    EXPECT_EQ(sent, (QList<QByteArray>{"force ext nr 0100 oos.", "force ext nr 102 oos."}));
    EXPECT_EQ(logLines(), (QList<QByteArray>{Stamp + "force ext nr 0100 oos.Telephone 0100",
                                             Stamp + "force ext nr 102 oos.Telephone 102"}));
    EXPECT_EQ(panel7, (QList<QByteArray>{"Telephone 0100", "Telephone 102", "Stoped"}));
    // Progress starts at 0/2 before the first answer and is cleared to an empty text when the job
    // ends.
    EXPECT_EQ(progress, (QStringList{"0/2", "1/2", "2/2", ""}));
    EXPECT_EQ(screenLinesContaining("FORCED OUT OF SERVICE").size(), 2);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join("; ").toStdString();

    sent.clear();
    ASSERT_TRUE(ops->start({Ins, {}, numberFile("0106\r\n122\r\n"), 0, {}}));
    ASSERT_TRUE(runJob());
    EXPECT_EQ(sent, (QList<QByteArray>{"force ext nr 0106 ins.", "force ext nr 122 ins."}));
    // The second job appends to the same log: two lines from the oos job and two from this one.
    EXPECT_EQ(logLines().size(), 4);
    EXPECT_EQ(engine->panel7Text(), "Stoped");
}

TEST_F(TelephonePbx, MonitorGivesTasksSixAndSevenOnly)
{
    startExchange();
    // Starting at task 6 leaves two tasks, 6 and 7, for four numbers, so 0106 and 0122 get no
    // command.
    ASSERT_TRUE(ops->start({Monitor, "0100,0102,0106,0122", {}, 6, {}}));
    ASSERT_TRUE(runJob());
    // Status cells: 2351 + AD29 = D07A, 2555 + AD29 = D27E.
    EXPECT_EQ(sent, (QList<QByteArray>{"mw 6 cd5 D07A.", "mw 7 cd5 D27E."}));
    EXPECT_EQ(screenLinesContaining("MONITOR TASK 6 ON CD5 D07A STARTED").size(), 1);
    EXPECT_EQ(screenLinesContaining("MONITOR TASK 7 ON CD5 D27E STARTED").size(), 1);
    EXPECT_EQ(logLines(), (QList<QByteArray>{Stamp + "mw 6 cd5 D07A.Telephone 0100",
                                             Stamp + "mw 7 cd5 D27E.Telephone 0102"}));

    sent.clear();
    ops->stop(Monitor, 6);
    // A pending item is one byte string: the command up to its full stop, then the text for the
    // panel. The stop command names the task without a cell address.
    EXPECT_EQ(engine->PendingCommands, QList<QByteArray>{"mw 6 cd5.Stoping mw 6"});
    ASSERT_TRUE(runJob());
    EXPECT_EQ(sent, QList<QByteArray>{"mw 6 cd5."});
    EXPECT_EQ(screenLinesContaining("MONITOR TASK 6 STOPPED").size(), 1);
}

TEST_F(TelephonePbx, ClipReadsThenWritesWithConfirmation)
{
    startExchange();
    // Call-mode cell of 0100: 2351 + 1800 = 3B51.
    ASSERT_TRUE(ops->start({Clip, "0100", {}, 0, {}}));
    // The mode follows from the last field of the request: 2 when it is empty and the cell is only
    // read, 3 when it holds a value to write.
    EXPECT_EQ(engine->OperationMode, 2);
    ASSERT_TRUE(runJob());
    EXPECT_EQ(sent, QList<QByteArray>{"gr cd1 3B51."});

    sent.clear();
    ASSERT_TRUE(ops->start({Clip, "0100", {}, 0, "19"}));
    EXPECT_EQ(engine->OperationMode, 3);
    ASSERT_TRUE(runJob());
    // The exchange asks before it writes, and the engine answers "y." by itself. The log check
    // below shows that this answer gets no line of its own.
    EXPECT_EQ(sent, (QList<QByteArray>{"gw cd1 3B51 19.", "y."}));
    EXPECT_EQ(screenLinesContaining("CD1 3B51 WRITTEN").size(), 1);
    EXPECT_EQ(logLines().last(), Stamp + "gw cd1 3B51 19.Telephone 0100");

    // Read back: the dump line now holds 19 at characters 8 and 9.
    ASSERT_TRUE(ops->start({Clip, "0100", {}, 0, {}}));
    ASSERT_TRUE(runJob());
    // The blank before and the two blanks after the address select dump lines. The echoed "gw cd1
    // 3B51 19." has one blank after the address and does not match.
    const QList<QByteArray> dumps = screenLinesContaining(" 3B51  ");
    ASSERT_FALSE(dumps.isEmpty());
    // One blank, four address digits and two blanks fill positions 0 to 6, so the two data digits
    // start at position 7.
    EXPECT_EQ(dumps.last().mid(7, 2), "19");
    EXPECT_EQ(engine->panel7Text(), "Stoped");
}

TEST_F(TelephonePbx, CosKeepsTheDisplayableDigitFromTheReadReply)
{
    startExchange();
    // 0045: class-of-service cell 24E2. First only read it.
    ASSERT_TRUE(
        engine->startCosChange({45}, directory, [] { return OperationEngine::CosDigits{}; }));
    ASSERT_TRUE(runJob());
    EXPECT_EQ(sent, QList<QByteArray>{"gr cd1 24E2."});
    QList<QByteArray> dumps = screenLinesContaining(" 24E2  ");
    ASSERT_EQ(dumps.size(), 1);
    // Position 7 holds the first data digit and position 8 the second, which the next run has to
    // preserve.
    const char displayable = dumps[0].at(8);
    EXPECT_TRUE(logLines().isEmpty()) << "a read-only run logs nothing";

    sent.clear();
    // Only the first digit is given. The engine must read the cell first and join "5" with the
    // second digit from the reply; writing without that read would lose the old digit.
    ASSERT_TRUE(engine->startCosChange({45, 13}, directory, [] {
        return OperationEngine::CosDigits{"5", {}};
    }));
    ASSERT_TRUE(runJob());
    const QByteArray data = QByteArray("5") + displayable;
    EXPECT_EQ(sent, (QList<QByteArray>{"gr cd1 24E2.", "gw cd1 24E2 " + data + ".", "y."}))
        << "13 is not in the directory and is skipped";
    EXPECT_EQ(logLines(), QList<QByteArray>{Stamp + "gw cd1 24E2 " + data + ".Telephone 45"});
    // The list still holds the progress of the earlier run, so only the last four entries are
    // compared. The skipped number counts as done, which is why the total is 2.
    EXPECT_EQ(progress.mid(progress.size() - 4), (QStringList{"0/2", "1/2", "2/2", ""}));

    ASSERT_TRUE(
        engine->startCosChange({45}, directory, [] { return OperationEngine::CosDigits{}; }));
    ASSERT_TRUE(runJob());
    dumps = screenLinesContaining(" 24E2  ");
    EXPECT_EQ(dumps.last().mid(7, 2), data);
}

TEST_F(TelephonePbx, SilentExchangeEndsInTheErrorReport)
{
    startExchange({"--silent"});
    // The first tick sends and the next three wait, so the job is still running after four ticks;
    // the fifth reports the error.
    timeoutText = "3";
    ASSERT_TRUE(ops->start({Oos, "2345", {}, 0, {}}));
    tick(); // sends
    for (int i = 0; i < 3; ++i)
        tick();
    EXPECT_TRUE(engine->jobRunning()) << "TimeoutTicks ticks of waiting are allowed";
    tick();
    EXPECT_FALSE(engine->jobRunning());
    EXPECT_EQ(dialogs.shown, QStringList{"error: Error in state = 1 by Telephone 2345"});
    EXPECT_EQ(engine->panel7Text(), "Error");
    EXPECT_EQ(sent, QList<QByteArray>{"force ext nr 2345 oos."});
    // The command did go out, but without an answer it leaves no log line.
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(TelephonePbx, StopDuringAWaitEndsAfterTheAnswer)
{
    // A slow line: the answer takes about half a second to come.
    startExchange({"--bps", "120"});
    ASSERT_TRUE(ops->start({Oos, "0100,0102", {}, 0, {}}));
    // Called directly because tick() would settle afterwards and let the answer in before the
    // stop.
    engine->Timer1Timer(); // sends
    ops->stop(Oos, 0);
    engine->Timer1Timer();
    EXPECT_TRUE(engine->jobRunning()) << "the answer has not come yet";
    // At 120 bits per second eight bits alone take about 67 ms, so the usual 60 ms of quiet could
    // fall between two characters of one answer.
    settle(400, 5000);
    ASSERT_TRUE(runJob());
    EXPECT_EQ(engine->panel7Text(), "Stoped");
    // The stop drops 0102, while the command already on its way is still answered and logged.
    EXPECT_EQ(sent, QList<QByteArray>{"force ext nr 0100 oos."});
    EXPECT_EQ(logLines(), QList<QByteArray>{Stamp + "force ext nr 0100 oos.Telephone 0100"});
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(TelephonePbx, CaptureOffWritesNoLogLines)
{
    startExchange();
    // Must follow startExchange, which switches capture on.
    files->switchOff();
    ASSERT_TRUE(ops->start({Oos, "0100", {}, 0, {}}));
    ASSERT_TRUE(runJob());
    EXPECT_EQ(sent, QList<QByteArray>{"force ext nr 0100 oos."});
    EXPECT_EQ(engine->panel7Text(), "Stoped");
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(TelephonePbx, DueLoginRunsFirstAndAFailedOneEndsTheJobBeforeItSends)
{
    startExchange();
    // Makes the automatic login due. The job's first command then has to wait until the login
    // dialogue is through.
    login->setIdleMinutes(61);
    ASSERT_TRUE(ops->start({Oos, "0100", {}, 0, {}}));
    ASSERT_TRUE(runJob());
    EXPECT_EQ(sent, (QList<QByteArray>{"sl ol 5.", "vexa.", "force ext nr 0100 oos."}));
    EXPECT_EQ(engine->panel7Text(), "Stoped");

    // An exchange that never asks for the password.
    sim.stop();
    link.close();
    PbxSim silent;
    ASSERT_TRUE(silent.start({"--silent"})) << silent.errorText().toStdString();
    // The same link object is opened again, so its connection to the receive path still holds and
    // nothing needs to be wired anew.
    ASSERT_TRUE(link.open(silent.devicePath(), 9600));
    settle();
    sent.clear();
    login->setIdleMinutes(61);
    ASSERT_TRUE(ops->start({Oos, "0100", {}, 0, {}}));
    // One tick is enough: the failed login ends the job within the tick that tried it.
    tick();
    EXPECT_FALSE(engine->jobRunning());
    EXPECT_EQ(sent, QList<QByteArray>{"sl ol 5."}) << "the command is never sent";
    EXPECT_EQ(dialogs.shown, QStringList{"errorYes: Error by automatic Authorization."});
    // A failed login leaves "Stoped" on the panel, unlike a command that times out, which leaves
    // "Error".
    EXPECT_EQ(engine->panel7Text(), "Stoped");
}
