// The main window started on a temporary working folder: the start-up
// order's results, damaged settings files, closing and the end of the run.

#include "ConsoleHarness.h"
#include "ExchangeQuiet.h"
#include "PbxSim.h"
#include "TestFiles.h"

#include "common/core/Clock.h"
#include "common/core/LineTimes.h"
#include "operations/core/OperationEngine.h"
#include "operations/core/TrunkTable.h"
#include "operations/ui/PanelTel.h"
#include "operations/ui/PanelTrk.h"
#include "settings/core/SettingsFiles.h"
#include "settings/ui/SettingsPage.h"
#include "terminal/core/MemorySerialLink.h"
#include "terminal/core/QtSerialLink.h"
#include "terminal/core/ReceivePath.h"
#include "terminal/core/TerminalScreen.h"
#include "terminal/ui/TForm1.h"
#include "terminal/ui/TerminalMenu.h"
#include "terminal/ui/TerminalView.h"
#include "viewers/ui/ArchiveTextView.h"
#include "viewers/ui/TForm2.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>

namespace
{

// Builds whole console windows and checks them from outside: by status bar texts, bytes on the
// serial link, recorded dialog texts and the files left in the work and program folders. A test
// first writes its settings files, because the window reads them as it starts, and then calls
// start with a link. That link is either a MemorySerialLink, whose inject and sentBytes are the
// two directions of the line, or a QtSerialLink on the device of a PbxSim. Simulator bytes arrive
// while events are processed, so those tests wait against a limit; memory link results are read
// straight after the call.
class MainWindowTest : public ::testing::Test, protected ConsoleHarness
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        ASSERT_TRUE(program.isValid());
        // Must be set before start, which opens the port named here. Tests that use the simulator
        // overwrite it with the simulator's device path.
        qputenv("VEXAPBX_PORTS", "/dev/vexa-test-port");
    }

    // The form keeps working with the link it is given, so declare the link before the form:
    // locals are destroyed in reverse order, and the form then goes first.
    std::unique_ptr<TForm1> start(SerialLink *link)
    {
        return std::make_unique<TForm1>(options(link));
    }

    // The names follow the harness clock, which stands at 5 March 2007: year and month give the
    // folders, and day, month and year give 05-03-07.CAP. Captures and logs lie under the program
    // folder, while the settings files lie under work.
    QString capturePath() const { return program.filePath("archive/2007/03/05-03-07.CAP"); }
};

TEST_F(MainWindowTest, StartsFromSettingsAndShowsThemInTheStatusBar)
{
    // speed 38400, the first port, CR on, LF off, time-out 30, word 9 kept
    WriteFile(work.filePath("Setings.ini"), SetingsIniBytes({7, 0, 1, 0, 1, 30, 0, 0, 4711}));
    // With a cos.dat in place the start gives no missing-file warning, which the check for an
    // empty dialog list relies on.
    WriteFile(work.filePath("cos.dat"), "1234\t3534\r\n");
    MemorySerialLink link;
    auto form = start(&link);

    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join("\n").toStdString();
    EXPECT_TRUE(link.isOpen());
    EXPECT_EQ(link.portName(), "/dev/vexa-test-port");
    // Words count from 1 in the order of the list above, so word 1 is 7 and selects 38400; word 2
    // is 0 and selects the first port.
    EXPECT_EQ(link.baud(), 38400);
    EXPECT_EQ(form->panelText(1), "vexa-test-port");
    EXPECT_EQ(form->panelText(2), "Speed 38400");
    EXPECT_EQ(form->panelText(3), "File Open 05-03-07.CAP");
    EXPECT_EQ(form->panelText(4), "CR");
    EXPECT_EQ(form->panelText(5), "No LF");
    EXPECT_EQ(form->panelText(6), "Normal");
    EXPECT_EQ(form->panelText(7), "Stoped");
    EXPECT_EQ(form->panelText(8), "Disconnected");
    EXPECT_TRUE(QDir(work.filePath("Tables")).exists());
    EXPECT_TRUE(QFile::exists(program.filePath("logarch/2007/03-07.LOG")));
    // word 8 was 0: the default is in force and stored back
    EXPECT_EQ(form->receivePath().lineLimit(), 60000);
    EXPECT_EQ(form->settingsWords().at(8), 60000);

    // One finished line and one still open: the screen shows both at once, but the capture file
    // gets a line when its end has arrived, so "second" is not in it yet.
    link.inject("first line\r\nsecond");
    EXPECT_EQ(form->screen().lineCount(), 2);
    EXPECT_EQ(ReadFile(capturePath()), "first line\r\n");
}

TEST_F(MainWindowTest, WithoutSettingsThePortStaysClosedAndDefaultsApply)
{
    MemorySerialLink link;
    // Must be set before start, since the window tries the port during start-up.
    link.refuseOpen = true; // an empty port name cannot be opened
    auto form = start(&link);
    EXPECT_EQ(form->panelText(1), "");
    EXPECT_EQ(form->panelText(2), "Speed 1200");
    EXPECT_EQ(form->panelText(4), "CR");
    EXPECT_EQ(form->panelText(5), "No LF");
    EXPECT_EQ(link.portName(), "");
    EXPECT_EQ(form->receivePath().lineLimit(), 60000);
    // cos.dat is missing: one warning, and the telephone panel is off
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].startsWith("warning: ")) << dialogs.shown[0].toStdString();
}

TEST_F(MainWindowTest, AFirstCloseWithoutSetingsIniKeepsWhatTheControlsShowedAndJobsStillRun)
{
    // The first run has no Setings.ini: the controls show "Send CR" and a
    // time-out of 20. Closing before any Save once stored 0 for both, and
    // from the next start every job ended in "Error in state = 1".
    const QString tracePath = work.filePath("trace.txt");
    // The trace file records the commands the exchange received, so the end of the test can
    // compare what really crossed the line.
    PbxSim sim;
    ASSERT_TRUE(sim.start({"--trace", tracePath})) << sim.errorText().toStdString();
    qputenv("VEXAPBX_PORTS", sim.devicePath().toLocal8Bit());
    TrunkTable table;
    // The last column, 12, is the trunk number that comes back in the expected commands "force trk
    // nr 12 oos." and "force trk nr 12 ins.".
    table.setRow(1, {"North", "A", "1", "12"});
    ASSERT_EQ(SaveTrunkDat(work.filePath(TrunkDatName), table.rows()), "");
    WriteFile(work.filePath("cos.dat"), "1234\t3534\r\n");
    {
        // This link and its form live in a block of their own, so that the device is released
        // before the second start opens it again.
        QtSerialLink link;
        auto form = start(&link);
        EXPECT_EQ(form->SettingsPageWidget->Edit2->text(), "20");
        EXPECT_TRUE(form->SettingsPageWidget->CheckBox1->isChecked());
        // The answer has to be queued before the close event, because the question is asked while
        // sendEvent is still running.
        dialogs.questionAnswers.enqueue(true);
        QCloseEvent close;
        QApplication::sendEvent(form.get(), &close);
        ASSERT_TRUE(close.isAccepted());
    }
    const SettingsWords saved = SettingsWords::fromBytes(ReadFile(work.filePath("Setings.ini")));
    EXPECT_EQ(saved.at(SettingsWords::SendCr), 1);
    EXPECT_EQ(saved.at(SettingsWords::Timeout), 20);
    EXPECT_EQ(saved.at(SettingsWords::LineLimit), 60000);

    // The first start remembered that no port was chosen, so the index 0 the
    // close wrote opens nothing; the operator chooses the exchange.
    EXPECT_EQ(ReadFile(work.filePath("SerialPort.txt")), "\r\n");
    // The second start takes the port from the path stored here. It has to be written between the
    // two runs: after the first close has left its own version, and before the new window reads
    // it.
    WriteFile(work.filePath("SerialPort.txt"), sim.devicePath().toLocal8Bit() + "\r\n");
    dialogs.shown.clear();
    QtSerialLink link;
    auto form = start(&link);
    ASSERT_TRUE(link.isOpen()) << "the port chosen";
    EXPECT_EQ(form->SettingsPageWidget->Edit2->text(), "20");
    EXPECT_TRUE(form->SettingsPageWidget->CheckBox1->isChecked());
    // The job is stepped by RunJobToEnd below instead of by the engine's own timer, so a tick
    // cannot come in between the test's steps.
    form->engine().setAutomaticTicks(false);
    form->PageCon->setCurrentIndex(1);
    PanelTrk &trk = *form->PanelTrkWidget;
    ASSERT_EQ(trk.CheckListBoxDir->count(), 1);
    trk.CheckListBoxDir->item(0)->setCheckState(Qt::Checked);
    // setCheckState changes the item without a mouse click, so the click handler is called by
    // hand. The channel list is looked at after it, when the checked direction has supplied its
    // one channel.
    trk.CheckListBoxDirClickCheck();
    ASSERT_EQ(trk.CheckListBoxCh->count(), 1);
    trk.CheckListBoxCh->item(0)->setCheckState(Qt::Checked);
    // This operation gives two commands for the one checked channel, first oos and then ins.
    trk.setOperationIndex(TrunkOperation::OosIns);
    trk.ButtonTrkStartClick();
    ASSERT_TRUE(form->engine().jobRunning());
    // The answers come from another process over a pseudo terminal, so the screen is given time to
    // settle while the job runs. The limit of 40 keeps a job that gets no answer from running on
    // for ever.
    ASSERT_TRUE(RunJobToEnd(
        form->engine(), [&] { SettleScreen(form->screen(), 60, 3000); }, 40));
    EXPECT_EQ(form->panelText(7), "Stoped");
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join("\n").toStdString();
    QList<QByteArray> sent = ReadFile(tracePath).split('\n');
    // split leaves an empty piece after the last newline: "a\nb\n" gives "a", "b" and "". Without
    // this the comparison would fail on the extra element.
    sent.removeAll(QByteArray());
    EXPECT_EQ(sent, (QList<QByteArray>{"force trk nr 12 oos.", "force trk nr 12 ins."}));
    form->EndOfSession();
}

TEST_F(MainWindowTest, DamagedSettingsFilesAreReportedOnceAndStartUpFinishes)
{
    // The length is given explicitly because a plain C string would end at the first zero byte.
    // The file is too short to be whole, yet its first word, 7, is still used: the speed expected
    // at the end is 38400.
    WriteFile(work.filePath("Setings.ini"), QByteArray("\x07\x00\x00\x00", 4));
    WriteFile(work.filePath("MetaKey.ini"), QByteArray(100, 'x'));
    WriteFile(work.filePath("cos.dat"), "1234\t3534\r\n");
    MemorySerialLink link;
    auto form = start(&link);

    // Other kinds of dialog are left out of the count. The order of the two errors matters too:
    // Setings.ini is reported before MetaKey.ini.
    QStringList errors;
    for (const QString &s : dialogs.shown)
        if (s.startsWith("error: "))
            errors << s;
    ASSERT_EQ(errors.size(), 2) << dialogs.shown.join("\n").toStdString();
    EXPECT_TRUE(errors[0].contains("Setings.ini"));
    EXPECT_TRUE(errors[1].contains("MetaKey.ini"));
    // the rest of start-up still ran: capture on, port open
    EXPECT_TRUE(form->captureSwitchOn());
    EXPECT_EQ(form->panelText(3), "File Open 05-03-07.CAP");
    EXPECT_TRUE(link.isOpen());
    EXPECT_EQ(form->panelText(2), "Speed 38400");
}

TEST_F(MainWindowTest, ClosingAsksAndOnlyYesEndsTheRun)
{
    WriteFile(work.filePath("Setings.ini"),
              SetingsIniBytes({3, 0, 1, 1, 0, 20, 1, 500, 9, 8, 7, 6, 5, 4, 3}));
    MemorySerialLink link;
    auto form = start(&link);
    // Read after the start, not before it, since start-up may itself store defaults. The
    // comparison then shows just what the refused close did.
    const QByteArray before = ReadFile(work.filePath("Setings.ini"));

    dialogs.questionAnswers.enqueue(false);
    QCloseEvent no;
    QApplication::sendEvent(form.get(), &no);
    EXPECT_FALSE(no.isAccepted());
    EXPECT_EQ(dialogs.shown.last(), "question: Are yor sure?");
    EXPECT_TRUE(link.isOpen());
    EXPECT_EQ(ReadFile(work.filePath("Setings.ini")), before);

    // The same window is closed a second time, so a refusal must leave it able to ask again.
    dialogs.questionAnswers.enqueue(true);
    QCloseEvent yes;
    QApplication::sendEvent(form.get(), &yes);
    EXPECT_TRUE(yes.isAccepted());
    EXPECT_FALSE(link.isOpen());
    // word 5 records the capture switch; the rest are written back unchanged
    EXPECT_EQ(ReadFile(work.filePath("Setings.ini")),
              SetingsIniBytes({3, 0, 1, 1, 1, 20, 1, 500, 9, 8, 7, 6, 5, 4, 3}));
    // nothing more reaches the capture file once the run has ended
    link.inject("late line\r\n");
    EXPECT_FALSE(ReadFile(capturePath()).contains("late line"));
}

TEST_F(MainWindowTest, CaptureSwitchOffWritesNothingAndRecordsWordFive)
{
    WriteFile(work.filePath("Setings.ini"), SetingsIniBytes({7, 0}));
    MemorySerialLink link;
    auto form = start(&link);
    // setChecked does not emit clicked, so the handler is called as well, with the same state.
    form->CheckBox3->setChecked(false);
    form->CheckBox3Click(false);
    EXPECT_EQ(form->panelText(3), "File Closed");
    link.inject("unseen\r\n");
    form->CheckBox3->setChecked(true);
    form->CheckBox3Click(true);
    // What arrives while the switch is off is dropped, not held back for later: after switching on
    // again the file holds "seen" alone.
    link.inject("seen\r\n");
    EXPECT_EQ(ReadFile(capturePath()), "seen\r\n");
    // Word 5 is read back after this call, because ending the session is what writes the settings.
    form->EndOfSession();
    EXPECT_EQ(SettingsWords::fromBytes(ReadFile(work.filePath("Setings.ini"))).at(5), 1);
}

TEST_F(MainWindowTest, RestoringTheWindowKeepsTheCaptureSwitchAsTheOperatorLeftIt)
{
    MemorySerialLink link;
    auto form = start(&link);
    // The first show has to be over before the restore is played, so that the event below counts
    // as a repeated one.
    form->show();
    EXPECT_TRUE(form->CheckBox3->isChecked());
    form->CheckBox3->setChecked(false);
    form->CheckBox3Click(false);
    // Restored after being minimised: the window system shows it again.
    QShowEvent restored;
    QSpontaneKeyEvent::setSpontaneous(&restored);
    // notify is called directly because sendEvent would clear the spontaneous flag just set, and
    // the event would then look like a show made by the program.
    QApplication::instance()->notify(form.get(), &restored);
    EXPECT_FALSE(form->CheckBox3->isChecked());
    EXPECT_EQ(form->panelText(3), "File Closed");
    link.inject("unseen\r\n");
    EXPECT_EQ(ReadFile(capturePath()), "");
}

TEST_F(MainWindowTest, ShowsTheSimulatedExchangeOverARealPseudoTerminal)
{
    PbxSim sim;
    ASSERT_TRUE(sim.start({"--banner", "VEXA TEST EXCHANGE READY"}))
        << sim.errorText().toStdString();
    qputenv("VEXAPBX_PORTS", sim.devicePath().toLocal8Bit());
    WriteFile(work.filePath("Setings.ini"), SetingsIniBytes({7, 0, 1, 0, 1, 20}));
    QtSerialLink link;
    auto form = start(&link);
    ASSERT_TRUE(link.isOpen());

    auto screenHas = [&](const QByteArray &text) {
        for (int i = 0; i < form->screen().lineCount(); ++i)
            if (form->screen().line(i).contains(text))
                return true;
        return false;
    };
    QDeadlineTimer deadline(5000);
    // The device is read while events are processed, so the loop has to pump them; sleeping would
    // leave the screen empty. The loop also ends when 5 seconds are over, which is why the text is
    // checked once more after it.
    while (!screenHas("VEXA TEST EXCHANGE READY") && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(screenHas("VEXA TEST EXCHANGE READY"));

    // a typed command is echoed and answered
    form->SendToPort("force ext nr 1234 oos.");
    deadline = QDeadlineTimer(5000);
    // Waits for the completion code, not for the echo: the echo comes first, and stopping there
    // could leave the answer unfinished.
    while (!ReadFile(capturePath()).contains("E0") && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QByteArray cap = ReadFile(capturePath());
    EXPECT_TRUE(cap.contains("VEXA TEST EXCHANGE READY\r\n"));
    EXPECT_TRUE(cap.contains("force ext nr 1234 oos."));
    form->EndOfSession();
    EXPECT_FALSE(link.isOpen());
}

TEST_F(MainWindowTest, CopyToPortSendsTheCommandDraggedOverOnTheScreen)
{
    // The exchange's help text; the operator drags over the "mw T cd5." at
    // its end and sends it with "Copy to Port".
    const QString trace = work.filePath("trace.txt");
    PbxSim sim;
    ASSERT_TRUE(sim.start({"--no-banner", "--trace", trace})) << sim.errorText().toStdString();
    qputenv("VEXAPBX_PORTS", sim.devicePath().toLocal8Bit());
    WriteFile(work.filePath("Setings.ini"), SetingsIniBytes({7, 0, 1, 0, 1, 20}));
    QtSerialLink link;
    auto form = start(&link);
    ASSERT_TRUE(link.isOpen());
    form->resize(1200, 800);
    form->show();
    form->SendToPort("help.");
    const QByteArray command = "mw T cd5.";
    int line = -1, col = -1;
    QDeadlineTimer deadline(5000);
    while (line < 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (int i = 0; i < form->screen().lineCount() && line < 0; ++i)
            if (form->screen().line(i).contains("STOPS")) {
                line = i;
                // The last occurrence is taken because the command meant is the one at the end of
                // the line, whatever stands before it.
                col = int(form->screen().line(i).lastIndexOf(command));
            }
    }
    ASSERT_GE(line, 0) << "no help text on the screen";
    ASSERT_GE(col, 60); // columns 61 to 69, counted from 1
    // The view must have taken in the new lines before the mouse positions are worked out, since y
    // is reckoned from its first visible line.
    form->Memo1->catchUp();
    QApplication::processEvents();

    // Where the command's characters are drawn, in the font the screen uses.
    const QFontMetricsF fm(form->Memo1->font());
    const QString text = QString::fromLatin1(form->screen().line(line));
    // x0 is the left edge of the command's first character and x1 the right edge of its last. The
    // whole text before each edge is measured, so the result does not rest on multiplying one
    // character's width.
    const double x0 = 2 + fm.horizontalAdvance(text.left(col));
    const double x1 = 2 + fm.horizontalAdvance(text.left(col + command.size()));
    const double w = fm.horizontalAdvance(QLatin1Char('M'));
    const double y = (line - form->Memo1->firstVisibleLine() + 0.5) * form->Memo1->lineHeight();
    QWidget *vp = form->Memo1->viewport();
    // The events go to the viewport because the positions are in its coordinates. The buttons
    // argument is the state after the event, so the release passes NoButton.
    const auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, vp->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    };
    // The drag starts a fifth of a character inside the first letter and ends as far before the
    // end of the last one. Both partly covered characters must still belong to the selection.
    mouse(QEvent::MouseButtonPress, {x0 + 0.2 * w, y}, Qt::LeftButton);
    mouse(QEvent::MouseMove, {(x0 + x1) / 2, y}, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {x1 - 0.2 * w, y}, Qt::NoButton);
    QApplication::processEvents();
    EXPECT_TRUE(form->PopupMenu1->isVisible()); // opened by the release
    form->PopupMenu1->CopytoPort1->trigger();
    form->PopupMenu1->hide();

    deadline = QDeadlineTimer(5000);
    while (!ReadFile(trace).contains("mw") && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // An exact comparison, so that a missing first or last character, or a command sent twice,
    // fails as well. "help." is the line sent earlier in the test.
    EXPECT_EQ(ReadFile(trace), QByteArray("help.\nmw T cd5.\n"));
    form->EndOfSession();
}

TEST_F(MainWindowTest, KeysTypedOnTheTerminalReachTheExchange)
{
    // Words 3 and 4 are both 1, so Return sends CR and LF; with word 4 at 0 the expected bytes
    // would end after the CR.
    WriteFile(work.filePath("Setings.ini"), SetingsIniBytes({7, 0, 1, 1}));
    WriteFile(work.filePath("cos.dat"), "1234\t3534\r\n");
    MemorySerialLink link;
    auto form = start(&link);
    auto press = [&](int key, Qt::KeyboardModifiers mods, const QString &text) {
        QKeyEvent e(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(form->Memo1, &e);
    };
    press(Qt::Key_A, Qt::NoModifier, "a");
    press(Qt::Key_Return, Qt::NoModifier, "\r");
    press(Qt::Key_Shift, Qt::ShiftModifier, "");      // gives no character
    EXPECT_EQ(link.sentBytes(), QByteArray("a\r\n")); // "Send LF" is on

    // Alt+O arms the spreadsheet batch on the telephone panel; "clip" is not
    // a batch operation, so "oos" is chosen
    form->PanelTelWidget->setOperationIndex(3);
    press(Qt::Key_O, Qt::AltModifier, "o");
    EXPECT_TRUE(form->PanelTelWidget->ButtonOther->isEnabled());
    EXPECT_EQ(form->PanelTelWidget->operationIndex(), 0);
    // Still the bytes from before Alt+O: the shortcut is taken by the window, and its letter does
    // not go out to the exchange.
    EXPECT_EQ(link.sentBytes(), QByteArray("a\r\n"));
}

TEST_F(MainWindowTest, AJobShowsItsStateAndProgressInTheStatusBar)
{
    WriteFile(work.filePath("Setings.ini"), SetingsIniBytes({7, 0, 1, 0, 1, 20}));
    WriteFile(work.filePath("cos.dat"), "1234\t3534\r\n2345\t3545\r\n");
    MemorySerialLink link;
    auto form = start(&link);
    OperationEngine &engine = form->engine();
    // Text up to and including the full stop is the command that is sent; the rest is the label
    // shown in panel 7. The log gets both together.
    ASSERT_TRUE(engine.startCommandList(
        2, {"force ext nr 1234 oos.Telephone 1234", "force ext nr 2345 oos.Telephone 2345"}));
    // Ticks are given by hand, and no event loop runs between them, so the engine moves on just
    // when the test says so.
    engine.Timer1Timer();
    EXPECT_EQ(link.sentBytes(), QByteArray("force ext nr 1234 oos."));
    EXPECT_EQ(form->panelText(7), "Telephone 1234");
    EXPECT_EQ(form->panelText(9), "0/2");
    // A complete answer: the echo, the result, the completion code E0 and the prompt. The engine
    // finds it on a later tick, not at the moment it is injected.
    link.inject(
        "force ext nr 1234 oos.\r\nEXT 1234 FORCED OUT OF SERVICE\r\n**RC 0001 E0\r\n\r\n>");
    // The number of ticks needed is left open up to three; the loop stops as soon as the next
    // label shows, so that the second command is not ticked further than needed.
    for (int i = 0; i < 3 && form->panelText(7) != "Telephone 2345"; ++i)
        engine.Timer1Timer();
    EXPECT_EQ(form->panelText(7), "Telephone 2345");
    EXPECT_EQ(form->panelText(9), "1/2");
    link.inject(
        "force ext nr 2345 oos.\r\nEXT 2345 FORCED OUT OF SERVICE\r\n**RC 0002 E0\r\n\r\n>");
    for (int i = 0; i < 4 && engine.jobRunning(); ++i)
        engine.Timer1Timer();
    EXPECT_FALSE(engine.jobRunning());
    EXPECT_EQ(form->panelText(7), "Stoped");
    EXPECT_EQ(form->panelText(9), "");
    // both completed commands are in the month's log, time-stamped
    const QByteArray log = ReadFile(program.filePath("logarch/2007/03-07.LOG"));
    EXPECT_TRUE(log.contains("05-03-07 10:00:00 force ext nr 1234 oos.Telephone 1234\r\n"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("force ext nr 2345 oos.Telephone 2345\r\n"));
}

TEST_F(MainWindowTest, ASessionSaveWritesSettingsAndKeepsTheConsoleWorking)
{
    // Word 5 is 0 here although capture is on after the start, so the saved 1 shows that the
    // switch is recorded and not the old word. Word 9 must come through unchanged.
    WriteFile(work.filePath("Setings.ini"), SetingsIniBytes({7, 0, 1, 0, 0, 20, 0, 0, 77}));
    MemorySerialLink link;
    auto form = start(&link);
    form->SaveSettingsForSession();
    const SettingsWords saved = SettingsWords::fromBytes(ReadFile(work.filePath("Setings.ini")));
    EXPECT_EQ(saved.at(5), 1);
    EXPECT_EQ(saved.at(9), 77);
    // a cancelled logout goes on with the port and the capture file open
    EXPECT_TRUE(link.isOpen());
    link.inject("still here\r\n");
    EXPECT_EQ(ReadFile(capturePath()), "still here\r\n");
    // The session save must not count as the operator's consent to close: a later close still
    // asks.
    dialogs.questionAnswers.enqueue(false);
    QCloseEvent close;
    QApplication::sendEvent(form.get(), &close);
    EXPECT_EQ(dialogs.shown.last(), "question: Are yor sure?");
}

} // namespace

namespace
{

// In the window: Alt+Shift+T switches the terminal's times and sends nothing to
// the exchange; the context menu has the items; the lines injected get the
// window clock's time, and the capture day gets its times record.
TEST_F(MainWindowTest, TheTimesKeyShowsTheTerminalsTimesAndSendsNothing)
{
    WriteFile(work.filePath("Setings.ini"), SetingsIniBytes({7, 0, 1, 1}));
    WriteFile(work.filePath("cos.dat"), "1234\t3534\r\n");
    MemorySerialLink link;
    auto form = start(&link);
    // The line arrives while the times are still hidden, so its time has to be noted on arrival
    // and not when the gutter is switched on.
    link.inject("alarm at ten\r\n");
    // The event carries the text "T", which would go out as a typed letter if the shortcut did not
    // take the key first.
    QKeyEvent e(QEvent::KeyPress, Qt::Key_T, Qt::AltModifier | Qt::ShiftModifier, "T");
    QApplication::sendEvent(form->Memo1, &e);
    EXPECT_TRUE(form->Memo1->timesShown());
    EXPECT_EQ(link.sentBytes(), QByteArray());
    EXPECT_NE(form->PopupMenu1->findChild<QAction *>("ShowTimes"), nullptr);
    form->Memo1->selectAll();
    EXPECT_TRUE(form->Memo1->selectedTextWithTimes().contains("10:00:00.000 alarm at ten"))
        << form->Memo1->selectedTextWithTimes().toStdString();
    EXPECT_EQ(LineTimeOf(program.path(), QDate(2007, 3, 5), 0), QTime(10, 0));
}

// The gutters are kept across a restart: each as the operator last switched
// it (the key on the terminal, the menu item in the archive viewer), the
// other window's untouched.
TEST_F(MainWindowTest, TheTimesGuttersAreKeptAcrossARestart)
{
    WriteFile(work.filePath("Setings.ini"), SetingsIniBytes({7, 0, 1, 1}));
    WriteFile(work.filePath("cos.dat"), "1234\t3534\r\n");
    // One link serves all three windows in turn, so it stands outside the blocks and outlives each
    // of them.
    MemorySerialLink link;
    {
        auto form = start(&link);
        EXPECT_FALSE(form->Memo1->timesShown());
        EXPECT_FALSE(form->Form2->MemoArch->timesShown());
        // No close event follows before this window is destroyed, so the choice has to be kept
        // without the operator's close.
        QKeyEvent e(QEvent::KeyPress, Qt::Key_T, Qt::AltModifier | Qt::ShiftModifier, "T");
        QApplication::sendEvent(form->Memo1, &e);
        ASSERT_TRUE(form->Memo1->timesShown());
    }
    {
        auto form = start(&link);
        EXPECT_TRUE(form->Memo1->timesShown());
        EXPECT_FALSE(form->Form2->MemoArch->timesShown());
        auto *show = form->Form2->PopupMenuArch->findChild<QAction *>("ShowTimes");
        ASSERT_NE(show, nullptr);
        show->trigger();
        ASSERT_TRUE(form->Form2->MemoArch->timesShown());
        // A switch made by a direct call is kept just like one made by key or menu. The third
        // window therefore starts with both gutters the other way round from the second.
        form->Memo1->setTimesShown(false);
    }
    auto form = start(&link);
    EXPECT_FALSE(form->Memo1->timesShown());
    EXPECT_TRUE(form->Form2->MemoArch->timesShown());
}

// A choice that cannot be kept (View.ini a folder) is told once in a box,
// as a settings file the operator's close cannot write; the gutter still
// switches.
TEST_F(MainWindowTest, AGutterChoiceThatCannotBeKeptIsToldOnce)
{
    WriteFile(work.filePath("Setings.ini"), SetingsIniBytes({7, 0, 1, 1}));
    WriteFile(work.filePath("cos.dat"), "1234\t3534\r\n");
    // A folder of that name cannot be opened for writing as a file, so storing the choice fails,
    // even for root.
    ASSERT_TRUE(QDir(work.path()).mkdir("View.ini"));
    MemorySerialLink link;
    auto form = start(&link);
    // Messages from the start-up are dropped, so the count below covers the gutter switches alone.
    dialogs.shown.clear();
    for (int k = 0; k < 3; ++k) {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_T, Qt::AltModifier | Qt::ShiftModifier, "T");
        QApplication::sendEvent(form->Memo1, &e);
        // The gutter starts hidden, so it is shown after the keys with k = 0 and 2 and hidden
        // after k = 1, although none of these choices can be stored.
        EXPECT_EQ(form->Memo1->timesShown(), k % 2 == 0);
    }
    // A fourth choice that cannot be kept, this time in the archive viewer: the single box is
    // shared by both windows, not given once for each.
    form->Form2->MemoArch->setTimesShown(true);
    ASSERT_EQ(dialogs.shown.size(), 1) << dialogs.shown.join("\n").toStdString();
    EXPECT_TRUE(dialogs.shown[0].startsWith("error: ")) << dialogs.shown[0].toStdString();
    EXPECT_TRUE(dialogs.shown[0].contains("View.ini")) << dialogs.shown[0].toStdString();
    EXPECT_TRUE(dialogs.shown[0].contains("not kept")) << dialogs.shown[0].toStdString();
}

} // namespace
