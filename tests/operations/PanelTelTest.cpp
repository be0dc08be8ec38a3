// The telephone panel, offscreen: which inputs each choice enables, the page
// entry, the number file dialog, and a start that consumes its inputs.

#include "operations/ui/PanelTel.h"
#include "EngineFixture.h"
#include "operations/core/ExtensionDirectory.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>

namespace
{

// Drives the telephone panel through its buttons and fields, and checks what it displays and which
// job the engine receives. Choosing an operation enables the inputs it needs; Start turns typed
// numbers and the number file into a job and empties those inputs, while a refused start keeps
// them. Panel, engine and scripted dialogs work on shared fixture objects, so a click in the panel
// can be followed into PendingCommands and sent. Answers for a file dialog have to be queued
// before the click that opens it, or the dialog counts as cancelled.
class PanelTelTest : public EngineFixture
{
protected:
    PanelTelTest() : panel(engine, directory, dialogs)
    {
        directory.loadFromText("0345\t2345\r\n0346\t2346\r\n");
        panel.setProgramFolder(programDir.path());
    }

    // Which of the six inputs, the file button and Start are enabled.
    QString enabled() const
    {
        // Each control has a fixed place, so "T-K----s" reads as number, task and Start enabled
        // and the other five disabled.
        QString s;
        s += panel.EditTel->isEnabled() ? "T" : "-";
        s += panel.EditTelFile->isEnabled() ? "F" : "-";
        s += panel.SpinEditTelTask->isEnabled() ? "K" : "-";
        s += panel.EditCallMode->isEnabled() ? "M" : "-";
        s += panel.EditNDcos->isEnabled() ? "N" : "-";
        s += panel.EditDcos->isEnabled() ? "D" : "-";
        s += panel.ButtonOpenTelFile->isEnabled() ? "o" : "-";
        s += panel.ButtonTelOk->isEnabled() ? "s" : "-";
        return s;
    }

    QTemporaryDir programDir;
    // Members are built in the order of their declaration, and the panel is given the directory in
    // its constructor, so the directory has to stand first.
    ExtensionDirectory directory;
    PanelTel panel;
};

} // namespace

TEST_F(PanelTelTest, EachChoiceEnablesWhatItNeeds)
{
    EXPECT_EQ(panel.operationIndex(), -1);
    EXPECT_EQ(enabled(), "--------");
    EXPECT_FALSE(panel.ButtonOther->isEnabled());
    EXPECT_EQ(panel.EditCallMode->text(), "19");
    EXPECT_EQ(panel.SpinEditTelTask->maximum(), 7);

    // All choices are clicked on the same panel, so each row also shows that the inputs of the
    // choice before are switched off again: going from 4 to 0 drops N and D.
    const struct {
        int choice;
        const char *enabled;
    } cases[] = {
        {4, "TF--NDos"}, {0, "TF----os"}, {2, "T-K----s"}, {3, "TF-M--os"}, {1, "TF----os"}};
    for (const auto &c : cases) {
        panel.operationButtons[c.choice]->click();
        EXPECT_EQ(enabled(), c.enabled) << c.choice;
    }
    // Disabled inputs are painted apart from enabled ones.
    EXPECT_NE(panel.EditDcos->palette().color(QPalette::Base),
              panel.EditTel->palette().color(QPalette::Base));
}

TEST_F(PanelTelTest, ArmedBatchAllowsOnlyOosAndIns)
{
    // An enabled ButtonOther is what tells the panel that a batch is armed; no other preparation
    // is needed here.
    panel.ButtonOther->setEnabled(true);
    panel.operationButtons[1]->click();
    EXPECT_EQ(panel.batchOperationIndex, 1);
    // Choice 1 is allowed and remembered just above. Choice 2 is not, so the panel goes back to 1
    // and leaves batchOperationIndex as the choice to return to.
    panel.operationButtons[2]->click();
    EXPECT_EQ(panel.operationIndex(), 1) << "monitor is turned back to the remembered choice";
    EXPECT_EQ(enabled().left(7), "-------") << "the inputs stay disabled";
}

TEST_F(PanelTelTest, PageEntryClearsTheClassDigitsWhileNoJobRuns)
{
    panel.operationButtons[4]->click();
    panel.EditNDcos->setText("5");
    panel.EditDcos->setText("3");
    // Only the two class digits are emptied. The chosen operation and the inputs it enabled
    // survive the page entry.
    panel.pageEntered();
    EXPECT_EQ(panel.EditNDcos->text(), "");
    EXPECT_EQ(panel.EditDcos->text(), "");
    EXPECT_EQ(enabled(), "TF--NDos") << "a chosen operation keeps its inputs";

    panel.setOperationIndex(-1);
    panel.pageEntered();
    EXPECT_EQ(enabled(), "--------");

    // While a telephone job runs the page entry leaves the panel alone.
    panel.Label26->setText("Started process cos for telephone.");
    // No job has been started in this test: the text in Label26 alone makes the panel treat a
    // telephone job as running, so the digit typed here must survive.
    panel.EditDcos->setText("3");
    panel.pageEntered();
    EXPECT_EQ(panel.EditDcos->text(), "3");
}

TEST_F(PanelTelTest, NumberFileDialogRestoresTheWorkingFolder)
{
    QTemporaryDir elsewhere;
    const QString file = elsewhere.filePath("numbers.txt");
    panel.operationButtons[0]->click();

    dialogs.fileAnswers << file;
    // Stands in for a file dialog that leaves the process in another folder. The panel has to
    // return to the program folder, whether a file was chosen or not.
    QDir::setCurrent(elsewhere.path());
    panel.ButtonOpenTelFile->click();
    EXPECT_EQ(dialogs.shown, QStringList{"openFile: Choice Telephone Number File"});
    EXPECT_EQ(panel.NumberFilePath, file);
    EXPECT_EQ(panel.EditTelFile->text(), "numbers.txt");
    // Canonical paths are compared because a temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(programDir.path()).canonicalPath());

    QDir::setCurrent(elsewhere.path());
    // The only queued answer has been used up. Cancelling forgets the file chosen before instead
    // of keeping it.
    panel.ButtonOpenTelFile->click(); // cancelled
    EXPECT_EQ(panel.NumberFilePath, "");
    EXPECT_EQ(panel.EditTelFile->text(), "");
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(programDir.path()).canonicalPath());
}

TEST_F(PanelTelTest, StartConsumesTheInputsAndTheEngineEmptiesLabel26)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("n.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("0345\r\n");
    f.close();

    panel.operationButtons[0]->click();
    dialogs.fileAnswers << file;
    panel.ButtonOpenTelFile->click();
    panel.EditTel->setText("2345, 2346 ,77");
    // The signal is emitted during the click, so the spy has to exist before it.
    QSignalSpy page(&panel, &PanelTel::terminalPageRequested);

    panel.ButtonTelOk->click();
    ASSERT_TRUE(engine.jobRunning());
    // One number from the file plus three typed ones. The file's number comes first and keeps its
    // leading zero.
    EXPECT_EQ(engine.PendingCommands.size(), 4);
    EXPECT_EQ(engine.PendingCommands.first(), "force ext nr 0345 oos.Telephone 0345");
    EXPECT_EQ(panel.Label26->text(), "Started process oos for telephone.");
    EXPECT_EQ(page.count(), 1);
    EXPECT_EQ(panel.EditTel->text(), "");
    EXPECT_EQ(panel.EditTelFile->text(), "");
    EXPECT_EQ(panel.NumberFilePath, "");

    // A second press while the job runs does nothing.
    panel.EditTel->setText("346");
    panel.ButtonTelOk->click();
    // A press that is ignored must not consume the inputs either, and the terminal page is not
    // requested a second time.
    EXPECT_EQ(panel.EditTel->text(), "346");
    EXPECT_EQ(page.count(), 1);

    panel.ButtonStop->click();
    EXPECT_TRUE(engine.StopRequested);
    // The stop was requested before anything was sent, yet the first command still goes out. The
    // job ends after its answer, and that end empties Label26.
    ticks(1);
    feed("force ext nr 0345 oos.\r\n\r\n  E0\r\n");
    ticks(2);
    EXPECT_FALSE(engine.jobRunning());
    EXPECT_EQ(panel.Label26->text(), "");
}

TEST_F(PanelTelTest, RefusedStartKeepsTheInputs)
{
    panel.operationButtons[2]->click();
    // One bad part refuses the whole start, even though 345 is valid, and the message quotes just
    // that part.
    panel.EditTel->setText("345,12AB");
    panel.ButtonTelOk->click();
    EXPECT_FALSE(engine.jobRunning());
    EXPECT_EQ(panel.EditTel->text(), "345,12AB");
    EXPECT_EQ(panel.Label26->text(), "");
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].contains("\"12AB\""));
}

TEST_F(PanelTelTest, CosStartFiltersTheClassDigitsAndReadsThemAtEachTarget)
{
    panel.operationButtons[4]->click();
    panel.EditTel->setText("345");
    // The blank and the letter are filtered out, which leaves "5". With the other digit empty, the
    // cell 13 becomes 53 in the write command below.
    panel.EditNDcos->setText(" 5x");
    panel.ButtonTelOk->click();
    ASSERT_TRUE(engine.jobRunning());
    EXPECT_EQ(engine.OperationMode, 1);
    EXPECT_EQ(panel.EditNDcos->text(), "5");
    ticks(1);
    feed("gr cd1 2345.\r\n\r\n 2345  13 00 00 00\r\n\r\n");
    ticks(2);
    EXPECT_EQ(sent.last(), "gw cd1 2345 53.");
}

TEST_F(PanelTelTest, MonitorStopStartsItsOwnJob)
{
    panel.operationButtons[2]->click();
    panel.SpinEditTelTask->setValue(3);
    // With monitor chosen and no job running, Stop starts a one-item job that sends the stop
    // command for the task in the spin box. During a job the same button only requested a stop.
    panel.ButtonStop->click();
    ASSERT_TRUE(engine.jobRunning());
    ticks(1);
    EXPECT_EQ(sent, QList<QByteArray>{"mw 3 cd5."});
    EXPECT_EQ(engine.panel7Text(), "Stoping mw 3");
    EXPECT_EQ(panel.Label26->text(), "") << "the label and inputs stay as they are";
}
