// The console's core with no window at all (a QCoreApplication: a widget
// would abort the program), over a pseudo-terminal served by the simulated
// exchange: the start-up in its order, a telephone job, the capture file and
// the log, the NMS host and a remote user getting the exchange's output, and
// the end of the session writing Setings.ini.

#include "console/core/ConsoleCore.h"
#include "ExchangeQuiet.h"
#include "PbxSim.h"
#include "QuickWaiter.h"
#include "SampleData.h"
#include "ScriptedDialogs.h"
#include "SocketTestSupport.h"
#include "TestFiles.h"
#include "alarms/core/AlarmWatch.h"
#include "common/core/Clock.h"
#include "common/core/Waiter.h"
#include "operations/core/ExtensionDirectory.h"
#include "operations/core/OperationEngine.h"
#include "operations/core/TelephoneOperations.h"
#include "remote/core/NmsLink.h"
#include "remote/core/RemoteServer.h"
#include "remote/core/RemoteTexts.h"
#include "terminal/core/CaptureFiles.h"
#include "terminal/core/IdleLogin.h"
#include "terminal/core/LinkWatch.h"
#include "terminal/core/MemorySerialLink.h"
#include "terminal/core/TerminalScreen.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace
{

// Boxes that can end the session while they stand, as a signal would.
class SessionEndingDialogs : public ScriptedDialogs
{
public:
    std::function<void()> onError;
    void error(const QString &t) override
    {
        ScriptedDialogs::error(t);
        if (onError)
            onError();
    }
};

class ConsoleCoreTest : public ::testing::Test
{
protected:
    QTemporaryDir work, program;
    ManualClock clock{QDateTime(QDate(2007, 3, 5), QTime(12, 0))};
    SessionEndingDialogs dialogs;
    QuickWaiter waiter;
    PbxSim sim;
    Sink nms;
    quint16 remotePort = FreeLoopbackPort();
    MemorySerialLink memoryLink; // outlives the core that reads it
    std::unique_ptr<ConsoleCore> core;
    QStringList steps; // the start-up's signals, in order

    void SetUp() override
    {
        ASSERT_TRUE(nms.listening);
        ASSERT_TRUE(sim.start({"--cos", DataFile("cos.dat"), "--require-login"}))
            << sim.errorText().toStdString();
        qputenv("VEXAPBX_PORTS", sim.devicePath().toLocal8Bit());
        ASSERT_TRUE(QFile::copy(DataFile("cos.dat"), work.filePath("cos.dat")));
        // 9600 bit/s, the first port, CR, a 20 s time-out, automatic login.
        SettingsWords w;
        w.set(SettingsWords::Speed, 3);
        w.set(SettingsWords::SendCr, 1);
        w.set(SettingsWords::Timeout, 20);
        w.set(SettingsWords::AutoLogin, 1);
        w.set(12, 0xBEEF); // reserved: written back as read
        WriteFile(work.filePath("Setings.ini"), w.toBytes());
        RemoteSettings rs;
        rs.Epass = "vexa";
        rs.CBoxEnDi = true;
        rs.EpassRA = "secret";
        rs.EpassRAviewer = "look";
        rs.EipAddRA = "127.0.0.1";
        rs.EportRA = QByteArray::number(remotePort);
        rs.CBoxTrap = true;
        rs.EipTrap = "127.0.0.1";
        rs.EportTrap = QByteArray::number(nms.port());
        ASSERT_TRUE(SaveSetingsStr(work.filePath("Setings.str"), rs).isEmpty());
    }

    void TearDown() override { qunsetenv("VEXAPBX_PORTS"); }

    void build()
    {
        ConsoleFolders folders = ConsoleFolders::OwnFolder(work.path(), program.path());
        core = std::make_unique<ConsoleCore>(
            ConsoleCore::Parts{folders, false, &clock, &dialogs, &waiter, nullptr});
        ConsoleCore *c = core.get();
        const auto note = [this](const char *step) { return [this, step] { steps << step; }; };
        QObject::connect(c, &ConsoleCore::portsListed, note("ports"));
        QObject::connect(c, &ConsoleCore::settingsLoaded, note("settings"));
        QObject::connect(c, &ConsoleCore::alarmRulesLoaded, note("alarm rules"));
        QObject::connect(c, &ConsoleCore::portChosen, note("port chosen"));
        QObject::connect(c, &ConsoleCore::directoryLoaded, note("cos.dat"));
        QObject::connect(c, &ConsoleCore::metaKeysLoaded, note("meta keys"));
        QObject::connect(c, &ConsoleCore::captureSwitchChanged, note("capture"));
        QObject::connect(c, &ConsoleCore::startupDone, note("done"));
    }

    QByteArray captured() const { return ReadFile(core->captureFiles().capturePath()); }
    QByteArray logged() const { return ReadFile(core->captureFiles().logPath()); }
};

} // namespace

TEST_F(ConsoleCoreTest, AWholeSessionWithNoWindow)
{
    build();
    // The line watchers come after the alarm watch, in the order added.
    QList<QByteArray> watched;
    core->watchLines([&](const QByteArray &line, quint64) { watched << line; });
    core->start();
    EXPECT_EQ(steps, (QStringList{"ports", "settings", "alarm rules", "port chosen", "cos.dat",
                                  "meta keys", "capture", "done"}));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join("; ").toStdString();
    EXPECT_EQ(core->portName(), sim.devicePath());
    EXPECT_EQ(core->baud(), 9600);
    EXPECT_EQ(core->linkWatch().state(), LinkWatch::State::Up);
    EXPECT_TRUE(core->directory().available());
    EXPECT_TRUE(core->captureSwitchOn());
    ASSERT_TRUE(core->remoteServer().listening());
    ASSERT_TRUE(PumpUntil([&] { return core->nmsLink().established(); }));

    Caller user(remotePort);
    ASSERT_TRUE(user.waitFor(QByteArray(RemoteTexts::Welcome) + RemoteTexts::EnterPassword));
    user.send("secret\r");
    ASSERT_TRUE(user.waitFor(RemoteTexts::FullAccess));

    // A telephone job: the automatic login first (the settings' password),
    // then the command; the log has its line, the capture file the answer.
    core->engine().setAutomaticTicks(false);
    core->idleLogin().setIdleMinutes(61); // an hour since anything was sent
    TelephoneOperations ops(core->engine(), core->directory(), dialogs);
    ASSERT_TRUE(ops.start({TelephoneOperation::Oos, "0100", {}, 0, {}}));
    ASSERT_TRUE(RunJobToEnd(
        core->engine(), [&] { SettleScreen(core->screen(), 60, 3000); }, 60));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join("; ").toStdString();
    EXPECT_TRUE(logged().contains("05-03-07 12:00:00 force ext nr 0100 oos.Telephone 0100\r\n"))
        << logged().toStdString();
    ASSERT_TRUE(captured().contains("FORCED OUT OF SERVICE")) << captured().toStdString();
    QByteArray answerLine;
    for (const QByteArray &l : watched)
        if (l.contains("FORCED OUT OF SERVICE"))
            answerLine = l;
    EXPECT_FALSE(answerLine.isEmpty()) << "the watchers see every completed line";
    EXPECT_TRUE(captured().contains(answerLine + "\r\n"));

    // The remote user and the NMS host get what the exchange printed, in
    // order and unchanged (the sample's text has no byte 255).
    ASSERT_TRUE(PumpUntil([&] { return user.received.contains(answerLine); }));
    ASSERT_TRUE(PumpUntil([&] { return nms.all().contains(answerLine); }));
    const qsizetype fromUser = user.received.indexOf("force ext nr 0100 oos.");
    ASSERT_GE(fromUser, 0);
    EXPECT_TRUE(nms.all().contains(user.received.mid(fromUser, 200)));

    // The end of the session: both services closed, the files closed,
    // Setings.ini with the capture switch in word 5 and the rest as read.
    core->endOfSession();
    EXPECT_TRUE(core->ended());
    EXPECT_FALSE(core->remoteServer().listening());
    ASSERT_TRUE(PumpUntil([&] { return user.closed; }));
    EXPECT_FALSE(core->captureFiles().switchOn());
    const SettingsWords saved = SettingsWords::fromBytes(ReadFile(work.filePath("Setings.ini")));
    EXPECT_EQ(saved.at(SettingsWords::Capture), 1);
    EXPECT_EQ(saved.at(SettingsWords::Speed), 3);
    EXPECT_EQ(saved.at(SettingsWords::AutoLogin), 1);
    EXPECT_EQ(saved.at(12), 0xBEEF);
    core->endOfSession(); // once only
}

TEST_F(ConsoleCoreTest, TheSessionEndedDuringAStartupBoxOpensNothingMore)
{
    // A damaged Setings.ini is reported; the session ends while that box
    // stands: the port, the files and the services stay closed, and the
    // words go back as they were read.
    SettingsWords read;
    read.set(SettingsWords::Speed, 3);
    read.set(SettingsWords::Capture, 1);
    const QByteArray damaged = read.toBytes().left(11); // words 1 to 5 and a byte
    WriteFile(work.filePath("Setings.ini"), damaged);
    build();
    dialogs.onError = [this] { core->endOfSession(); };
    core->start();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].startsWith("error: ")) << dialogs.shown[0].toStdString();
    EXPECT_EQ(steps, (QStringList{"ports", "settings", "alarm rules", "port chosen"}));
    EXPECT_NE(core->linkWatch().state(), LinkWatch::State::Up);
    EXPECT_FALSE(core->remoteServer().listening());
    EXPECT_FALSE(core->captureFiles().switchOn());
    EXPECT_FALSE(QDir(program.filePath("archive")).exists());
    const SettingsWords saved = SettingsWords::fromBytes(ReadFile(work.filePath("Setings.ini")));
    EXPECT_EQ(saved.at(SettingsWords::Speed), 3);
    EXPECT_EQ(saved.at(SettingsWords::Capture), 1) << "the switch was never set";
}

TEST_F(ConsoleCoreTest, WhatASaveDropsFromTheNmsBacklogIsLogged)
{
    // The NMS host does not answer: the exchange's output is held for it.
    RemoteSettings rs;
    rs.CBoxTrap = true;
    rs.EipTrap = "127.0.0.1";
    rs.EportTrap = QByteArray::number(FreeLoopbackPort());
    ASSERT_TRUE(SaveSetingsStr(work.filePath("Setings.str"), rs).isEmpty());
    MemorySerialLink &link = memoryLink;
    core = std::make_unique<ConsoleCore>(
        ConsoleCore::Parts{ConsoleFolders::OwnFolder(work.path(), program.path()), false, &clock,
                           &dialogs, &waiter, &link});
    core->start();
    QList<QString> notes;
    QObject::connect(core.get(), &ConsoleCore::statusNote, [&](const QString &n) { notes << n; });
    const QByteArray out = "ALM 12 CARD 3 FAULT\r\nALM 13\r\n";
    link.inject(out);
    ASSERT_TRUE(PumpUntil([&] { return core->nmsLink().TrapBuf() == out; }));
    const qint64 held = out.size();

    // A Save that leaves the host as it was keeps what is held for it.
    core->restartNms();
    EXPECT_EQ(core->nmsLink().TrapBuf(), out);
    EXPECT_TRUE(notes.isEmpty());
    // Another host: the old one's backlog is dropped, and that is logged.
    ConsoleSettings moved = core->settings();
    moved.remote.EportTrap = QByteArray::number(FreeLoopbackPort());
    core->setSettings(moved);
    core->restartNms();
    const QString line = QString("Save restarted the NMS link: %1 bytes held for the NMS host "
                                 "were dropped")
                             .arg(held);
    EXPECT_TRUE(logged().contains("05-03-07 12:00:00 " + line.toLatin1() + "\r\n"))
        << logged().toStdString();
    EXPECT_EQ(notes, QList<QString>{line});
    // Nothing held: nothing to say.
    core->restartNms();
    EXPECT_EQ(notes.size(), 1);
}
