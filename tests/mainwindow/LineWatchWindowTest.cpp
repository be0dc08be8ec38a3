// The main window when the serial line fails: a port that cannot be opened,
// the simulated exchange going away and coming back on the same path, a
// capture failure while bytes keep arriving, the bound of the hold, and a
// failed save of the settings at close.

#include "ConsoleHarness.h"
#include "PbxSim.h"
#include "PumpUntil.h"
#include "TestFiles.h"

#include "common/core/Clock.h"
#include "operations/core/OperationEngine.h"
#include "settings/core/SettingsWords.h"
#include "settings/ui/SettingsPage.h"
#include "terminal/core/HoldBound.h"
#include "terminal/core/LinkWatch.h"
#include "terminal/core/MemorySerialLink.h"
#include "terminal/core/QtSerialLink.h"
#include "terminal/core/ReceivePath.h"
#include "terminal/core/TerminalScreen.h"
#include "terminal/ui/TForm1.h"
#include "terminal/ui/TerminalView.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <unistd.h>

namespace
{

class LineWatchWindowTest : public ::testing::Test, protected ConsoleHarness
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        ASSERT_TRUE(program.isValid());
        qputenv("VEXAPBX_PORTS", "/dev/vexa-test-port");
        // speed 38400, the first port, CR on, LF off, capture on, time-out 20 s
        WriteFile(work.filePath("Setings.ini"), SetingsIniBytes({7, 0, 1, 0, 1, 20}));
        WriteFile(work.filePath("cos.dat"), "1234\t3534\r\n");
    }

    std::unique_ptr<TForm1> start(SerialLink *link, Dialogs *d = nullptr)
    {
        return std::make_unique<TForm1>(options(link, d));
    }

    QString capturePath() const { return program.filePath("archive/2007/03/05-03-07.CAP"); }
    QString logPath() const { return program.filePath("logarch/2007/03-07.LOG"); }

    static bool screenHas(TForm1 &form, const QByteArray &text)
    {
        return form.screen().tailText(1 << 20).contains(text);
    }
    static void type(TForm1 &form, const QString &text)
    {
        for (QChar c : text) {
            const int key = c == '\r' ? int(Qt::Key_Return) : c.toUpper().unicode();
            QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(form.Memo1, &e);
        }
    }
};

} // namespace

TEST_F(LineWatchWindowTest, APortWithoutAccessIsReportedAndShownDownInPanelOne)
{
    MemorySerialLink link;
    link.refuseOpen = true;
    link.refusal = SerialLink::OpenFailure::Denied;
    link.refusalText = "Permission denied";
    auto form = start(&link);
    EXPECT_TRUE(dialogs.shown.isEmpty()); // not inside the start-up
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.shown.size(), 1) << dialogs.shown.join("\n").toStdString();
    EXPECT_TRUE(dialogs.shown.first().startsWith(
        "error: Cannot open the serial port /dev/vexa-test-port: Permission denied."));
    EXPECT_TRUE(dialogs.shown.first().contains("group"));
    EXPECT_EQ(form->panelText(1), "vexa-test-port down");
    EXPECT_TRUE(
        form->StatusBar1->findChildren<QLabel *>().at(1)->toolTip().contains("Permission denied"));

    // typed keys are not lost silently: one box for the outage, a note each time
    type(*form, "ab");
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_TRUE(dialogs.shown.last().startsWith("error: The serial line to the exchange is down"));
    EXPECT_EQ(form->statusNote(), "Not sent: the line is down");
    EXPECT_TRUE(link.sentBytes().isEmpty());

    // the device becomes usable: the next retry brings the line up
    link.refuseOpen = false;
    form->linkWatch().retryTick();
    EXPECT_EQ(form->panelText(1), "vexa-test-port");
    type(*form, "c");
    EXPECT_EQ(link.sentBytes(), "c");
    EXPECT_EQ(dialogs.shown.size(), 2);
}

TEST_F(LineWatchWindowTest, ASaveWhileTheLineIsDownKeepsPanelOneSayingSo)
{
    MemorySerialLink link;
    link.refuseOpen = true;
    auto form = start(&link);
    QCoreApplication::processEvents();
    ASSERT_EQ(form->panelText(1), "vexa-test-port down");
    dialogs.shown.clear();
    form->SettingsPageWidget->Button3Click();
    EXPECT_EQ(dialogs.shown, QStringList{});
    EXPECT_EQ(form->panelText(1), "vexa-test-port down");
    EXPECT_EQ(form->panelText(2), "Speed 38400");
}

TEST_F(LineWatchWindowTest, TheExchangeGoesAwayAndComesBackOnTheSamePath)
{
    const QString linkPath = work.filePath("ttyPBX");
    qputenv("VEXAPBX_PORTS", linkPath.toLocal8Bit());
    PbxSim sim;
    ASSERT_TRUE(sim.start({"--link", linkPath, "--banner", "FIRST EXCHANGE"}))
        << sim.errorText().toStdString();
    auto form = start(nullptr); // the real serial port
    ASSERT_TRUE(PumpUntil([&] { return screenHas(*form, "FIRST EXCHANGE"); }, 5000));
    EXPECT_EQ(form->panelText(1), "ttyPBX");

    sim.stop();
    ASSERT_TRUE(PumpUntil([&] { return form->panelText(1) == "ttyPBX lost"; }, 5000))
        << form->panelText(1).toStdString();
    // The reason comes from the device, never a stale text of an earlier
    // call.
    const QByteArray log = ReadFile(logPath());
    EXPECT_TRUE(log.contains("10:00:00 Serial port " + linkPath.toUtf8() + " lost: "))
        << log.toStdString();
    EXPECT_FALSE(log.contains("temporarily unavailable")) << log.toStdString();
    EXPECT_FALSE(log.contains("Inappropriate ioctl")) << log.toStdString();

    PbxSim again;
    ASSERT_TRUE(again.start({"--link", linkPath, "--banner", "SECOND EXCHANGE"}))
        << again.errorText().toStdString();
    // reopened by the console's own retry, within a few seconds
    ASSERT_TRUE(PumpUntil([&] { return form->panelText(1) == "ttyPBX"; }, 8000))
        << form->panelText(1).toStdString();
    EXPECT_TRUE(ReadFile(logPath()).contains("Serial port " + linkPath.toUtf8() + " is back\r\n"));
    ASSERT_TRUE(PumpUntil([&] { return screenHas(*form, "SECOND EXCHANGE"); }, 5000));

    // a command typed after the return reaches the exchange (its echo comes back)
    type(*form, "mw 1 cd5.\r");
    EXPECT_TRUE(PumpUntil([&] { return screenHas(*form, "mw 1 cd5."); }, 5000))
        << form->screen().tailText(400).toStdString();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join("\n").toStdString();
    form->EndOfSession();
}

TEST_F(LineWatchWindowTest, ALossEndsTheLineItCutOnScreenAndInTheCaptureFile)
{
    MemorySerialLink link;
    auto form = start(&link);
    link.inject("S0005789 serial record ");
    link.loseLine(QString());
    EXPECT_EQ(form->panelText(1), "vexa-test-port lost");
    form->linkWatch().retryTick();
    link.inject("S0006000 first after the return\r\n");
    form->EndOfSession();
    EXPECT_TRUE(ReadFile(capturePath())
                    .endsWith("S0005789 serial record \r\nS0006000 first after the return\r\n"))
        << ReadFile(capturePath()).toStdString();
    EXPECT_TRUE(screenHas(*form, "S0005789 serial record \r\nS0006000 first after the return"));
    // The reason is said plainly when the device gives none.
    EXPECT_TRUE(ReadFile(logPath()).contains("Serial port /dev/vexa-test-port lost: the device "
                                             "went away\r\n"))
        << ReadFile(logPath()).toStdString();
}

TEST_F(LineWatchWindowTest, AWriteThatDoesNotDrainShowsTheLineStalled)
{
    MemorySerialLink link;
    auto form = start(&link);
    QCoreApplication::processEvents();
    type(*form, "a");
    link.pending = 5; // flow control holds the line
    clock.advanceSecs(9);
    form->linkWatch().checkWrites();
    EXPECT_EQ(form->panelText(1), "vexa-test-port");
    clock.advanceSecs(1);
    form->linkWatch().checkWrites();
    form->linkWatch().checkWrites();
    EXPECT_EQ(form->panelText(1), "vexa-test-port stalled");
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.shown.size(), 1) << dialogs.shown.join("\n").toStdString();
    EXPECT_TRUE(dialogs.shown[0].startsWith(
        "error: The serial port /dev/vexa-test-port has not written anything for 10 seconds"));
    // The bytes go out: the line is up again.
    link.pending = 0;
    emit link.written();
    EXPECT_EQ(form->panelText(1), "vexa-test-port");
    form->EndOfSession();
}

TEST_F(LineWatchWindowTest, AJobWhileTheLineIsDownEndsWithItsNormalTimeOut)
{
    MemorySerialLink link;
    auto form = start(&link);
    link.loseLine("Input/output error");
    OperationEngine &engine = form->engine();
    ASSERT_TRUE(engine.startCommandList(2, {"force ext nr 1234 oos.Telephone 1234"}));
    // time-out 20 s: the job gives up after its twenty-odd ticks, as without a line
    for (int i = 0; i < 40 && engine.jobRunning(); ++i)
        engine.Timer1Timer();
    QCoreApplication::processEvents();
    EXPECT_FALSE(engine.jobRunning());
    EXPECT_TRUE(link.sentBytes().isEmpty());
    EXPECT_TRUE(dialogs.shown.contains("error: Error in state = 1 by Telephone 1234"))
        << dialogs.shown.join("\n").toStdString();
    // and the operator was told once that the line is down
    EXPECT_EQ(dialogs.shown.filter("The serial line to the exchange is down").size(), 1);
    EXPECT_EQ(form->panelText(1), "vexa-test-port lost");
}

TEST_F(LineWatchWindowTest, ACaptureFailureBoxLetsTheRestOfTheOutputIn)
{
    // Every capture write fails: the day's file is the full device.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(capturePath()).path()));
    ASSERT_TRUE(QFile::link("/dev/full", capturePath()));
    const QString linkPath = work.filePath("ttyPBX");
    qputenv("VEXAPBX_PORTS", linkPath.toLocal8Bit());
    PbxSim sim;
    // about 1.5 s of output at 200 bytes a second, after its first line
    QString banner = "FIRST LINE";
    for (int i = 0; i < 9; ++i)
        banner += QString("\\nline %1 of the slow output").arg(i);
    banner += "\\nLAST LINE\\n";
    ASSERT_TRUE(sim.start({"--link", linkPath, "--bps", "200", "--banner", banner}))
        << sim.errorText().toStdString();

    // The operator keeps the box open for 3 s, then presses OK.
    struct SlowBox : ScriptedDialogs {
        TForm1 *form = nullptr;
        QByteArray screenAtOk;
        void error(const QString &t) override
        {
            ScriptedDialogs::error(t);
            QEventLoop loop;
            QTimer::singleShot(3000, &loop, &QEventLoop::quit);
            loop.exec();
            screenAtOk = form->screen().tailText(1 << 20);
        }
    } box;
    auto form = start(nullptr, &box);
    box.form = form.get();
    ASSERT_TRUE(PumpUntil([&] { return !box.shown.isEmpty(); }, 5000));
    ASSERT_TRUE(PumpUntil([&] { return !box.screenAtOk.isEmpty(); }, 8000));
    EXPECT_TRUE(box.shown.first().contains("05-03-07.CAP")) << box.shown.first().toStdString();
    // everything the exchange sent while the box was open is on the screen
    EXPECT_TRUE(box.screenAtOk.contains("LAST LINE\r\n")) << box.screenAtOk.toStdString();
    EXPECT_EQ(box.shown.size(), 1) << box.shown.join("\n").toStdString();
    form->EndOfSession();
}

TEST_F(LineWatchWindowTest, TheHoldEndsAfterTenMinutesAndTheStatusBarSaysWhy)
{
    MemorySerialLink link;
    auto form = start(&link);
    form->CaptureClick();
    ASSERT_EQ(form->panelText(6), "Capture");
    link.inject("held line\r\n");
    EXPECT_TRUE(ReadFile(capturePath()).isEmpty());
    clock.advanceSecs(10 * 60);
    form->holdBound().check();
    EXPECT_EQ(form->panelText(6), "Normal");
    EXPECT_EQ(ReadFile(capturePath()), "held line\r\n");
    EXPECT_TRUE(form->statusNote().startsWith("Hold ended after 10 minutes"))
        << form->statusNote().toStdString();
}

TEST_F(LineWatchWindowTest, AFailedSaveAtCloseIsShownToTheOperator)
{
    MemorySerialLink link;
    auto form = start(&link);
    // Setings.ini cannot be replaced: a folder stands in its place
    ASSERT_TRUE(QFile::remove(work.filePath("Setings.ini")));
    ASSERT_TRUE(QDir(work.path()).mkdir("Setings.ini"));
    QCloseEvent close;
    QApplication::sendEvent(form.get(), &close);
    EXPECT_TRUE(close.isAccepted());
    ASSERT_EQ(dialogs.shown.size(), 2) << dialogs.shown.join("\n").toStdString();
    EXPECT_EQ(dialogs.shown.first(), "question: Are yor sure?");
    EXPECT_TRUE(dialogs.shown.last().startsWith("error: ")) << dialogs.shown.last().toStdString();
    EXPECT_TRUE(dialogs.shown.last().contains("Setings.ini"));
}

TEST_F(LineWatchWindowTest, AReadOnlyFolderWithAWritableSettingsFileStillSaves)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "a read-only folder does not stop root";
    MemorySerialLink link;
    auto form = start(&link);
    QFile::setPermissions(work.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    form->CheckBox3->setChecked(false); // word 5 becomes 0
    form->CheckBox3Click(false);
    QCloseEvent close;
    QApplication::sendEvent(form.get(), &close);
    QFile::setPermissions(work.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(dialogs.shown, QStringList{"question: Are yor sure?"});
    EXPECT_EQ(SettingsWords::fromBytes(ReadFile(work.filePath("Setings.ini"))).at(5), 0);
}
