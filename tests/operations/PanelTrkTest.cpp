// The trunk panel offscreen: the linked check lists, checking by device,
// the start and stop of trunk jobs, the settings grid's fill and save; and
// the telephone panel's "Other" click, which disarms the batch in every path.

#include "operations/ui/PanelTrk.h"
#include "EngineFixture.h"
#include "WorkbookFixtures.h"
#include "common/core/Cp1251.h"
#include "operations/core/ExtensionDirectory.h"
#include "operations/ui/PanelTel.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

namespace
{

// Covers the trunk panel with its settings grid, and then the spreadsheet batch of the telephone
// panel. Trunk.dat is written to a temporary folder and loaded by a button call; checks in the
// direction list fill the device and channel lists, and the checked channels become the commands
// of a job. The helpers read and set these lists by their visible text, so the tests name rows and
// not indexes. The batch test arms the panel again before each path, because a click on "Other"
// disarms it whatever happens next.
QStringList itemTexts(const QListWidget *l, bool checkedOnly = false)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        if (!checkedOnly || l->item(i)->checkState() == Qt::Checked)
            out << l->item(i)->text();
    return out;
}

// Only an exact text matches, so "A1" leaves "A12" alone, and a text that is not in the list
// changes nothing and reports nothing. The linked lists have already followed when this returns,
// so tests can read them at once.
void check(QListWidget *l, const QString &text, bool on = true)
{
    for (int i = 0; i < l->count(); ++i)
        if (l->item(i)->text() == text)
            l->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

class PanelTrkTest : public EngineFixture
{
protected:
    // 151 rows are the heading row 0 plus 150 trunk rows, and 5 columns are the row number plus
    // the four fields of a TrunkRow.
    PanelTrkTest() : panel(engine, dialogs), grid(151, 5)
    {
        panel.setWorkFolder(work.path());
        panel.attachGrid(&grid);
    }

    void writeTrunkDat(const QList<TrunkRow> &rows)
    {
        // SaveTrunkDat returns an empty text on success. ASSERT leaves only this helper when it
        // fails, and it needs a void function.
        ASSERT_TRUE(SaveTrunkDat(QDir(work.path()).filePath("Trunk.dat"), rows).isEmpty());
    }

    QTemporaryDir work;
    PanelTrk panel;
    QTableWidget grid;
};

} // namespace

TEST_F(PanelTrkTest, ListsFollowTheChecksAndADeviceChecksExactlyItsRows)
{
    // The names are chosen to mislead a comparison by prefix: "A1" begins "A12", and "A  B"
    // contains the same two blanks that separate the fields of a channel text. Its text "A  B  2
    // - 21" therefore begins like a channel of device "A".
    writeTrunkDat({{"North", "A1", "1", "10"},
                   {"North", "A12", "1", "11"},
                   {"South", "A", "1", "20"},
                   {"South", "A  B", "2", "21"},
                   {"North", "A1", "2", "12"},
                   {"South", "A", "3", "22"}});
    panel.ButtonTrkClick();
    EXPECT_EQ(itemTexts(panel.CheckListBoxDir), (QStringList{"North", "South"}));
    EXPECT_EQ(panel.CheckListBoxDev->count(), 0);

    check(panel.CheckListBoxDir, "North");
    // A1 has two rows but appears once as a device; its channels stay separate and in file order.
    EXPECT_EQ(itemTexts(panel.CheckListBoxDev), (QStringList{"A1", "A12"}));
    EXPECT_EQ(itemTexts(panel.CheckListBoxCh),
              (QStringList{"A1  1  - 10", "A12  1  - 11", "A1  2  - 12"}));
    check(panel.CheckListBoxDev, "A1");
    EXPECT_EQ(itemTexts(panel.CheckListBoxCh, true), (QStringList{"A1  1  - 10", "A1  2  - 12"}));

    check(panel.CheckListBoxDir, "North", false);
    check(panel.CheckListBoxDir, "South");
    check(panel.CheckListBoxDev, "A");
    // The row of "A  B" is missing here although its text begins with "A  ", so the checks go by
    // the device and not by the displayed text.
    EXPECT_EQ(itemTexts(panel.CheckListBoxCh, true), (QStringList{"A  1  - 20", "A  3  - 22"}));
    check(panel.CheckListBoxDev, "A", false);
    EXPECT_TRUE(itemTexts(panel.CheckListBoxCh, true).isEmpty());
}

TEST_F(PanelTrkTest, StartStopAndTheEmptyTrunkRow)
{
    writeTrunkDat({{"North", "A", "1", "12"}, {"North", "A", "2", "13"}, {"North", "B", "7", ""}});
    panel.ButtonTrkClick();
    check(panel.CheckListBoxDir, "North");
    QSignalSpy page(&panel, &PanelTrk::terminalPageRequested);

    // Nothing chosen: Start does nothing.
    check(panel.CheckListBoxDev, "A");
    // A channel is checked but no operation is chosen, and the panel stays silent instead of
    // showing an error.
    panel.ButtonTrkStartClick();
    EXPECT_FALSE(engine.jobRunning());
    EXPECT_FALSE(panel.SpinEditTrkTask->isEnabled());

    // An empty Trunk field refuses the start with a message naming the row.
    panel.operationButtons[TrunkOperation::Oos]->click();
    // Device A is still checked and its rows are complete, yet the one row without a trunk refuses
    // the whole start.
    check(panel.CheckListBoxDev, "B");
    panel.ButtonTrkStartClick();
    EXPECT_FALSE(engine.jobRunning());
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].startsWith("error: The channel \"B  7  -\" (row 3"))
        << dialogs.shown[0].toStdString();

    check(panel.CheckListBoxDev, "B", false);
    panel.operationButtons[TrunkOperation::Monitor]->click();
    EXPECT_TRUE(panel.SpinEditTrkTask->isEnabled());
    panel.SpinEditTrkTask->setValue(5);
    panel.ButtonTrkStartClick();
    ASSERT_TRUE(engine.jobRunning());
    // The first channel gets the task from the spin box and the next one the task after it: 5 for
    // trunk 12, 6 for trunk 13. The addresses rise with the trunk number as well, from AE76 to
    // AE77.
    EXPECT_EQ(engine.PendingCommands,
              (QList<QByteArray>{"mw 5 cd4 AE76.Trunk 12", "mw 6 cd4 AE77.Trunk 13"}));
    EXPECT_EQ(panel.Label27->text(), "Started process \nmonitor for trunk.");
    EXPECT_EQ(page.count(), 1);
    // Stop with monitor chosen while the job runs: nothing.
    panel.ButtonTrkStopClick();
    EXPECT_FALSE(engine.StopRequested);

    // Takes the real timer out, so that only the ticks called here move the job.
    engine.timer1().stop();
    // The stop is requested through the engine, because the panel's Stop has just been shown to do
    // nothing for a running monitor job. It takes effect after the first answer, so task 6 is
    // never started.
    engine.requestStop();
    ticks(1);
    feed("mw 5 cd4 AE76.\r\n\r\nMW   E0\r\n");
    ticks(2);
    EXPECT_FALSE(engine.jobRunning());
    EXPECT_TRUE(panel.Label27->text().isEmpty());
    // Stop with monitor chosen and no job: the one item that ends task 5.
    panel.ButtonTrkStopClick();
    // One item is enough although two channels are still checked, since the task comes from the
    // spin box.
    EXPECT_EQ(engine.PendingCommands, (QList<QByteArray>{"mw 5 cd4.Stoping mw 5"}));
}

TEST_F(PanelTrkTest, SettingsGridFillsFromTrunkDatAndSavesBack)
{
    // The list counts from 0 and the grid from 1, so rows[149] is grid row 150 and the edited grid
    // row 2 comes back as rows[1].
    QList<TrunkRow> rows(150);
    rows[0] = {"North", "A", "1", "12"};
    rows[149] = {"Last", "Z", "9", "150"};
    writeTrunkDat(rows);
    panel.ButtonTrkSetClick();
    EXPECT_EQ(grid.item(0, 1)->text(), "  Direction");
    EXPECT_EQ(grid.item(0, 4)->text(), "  Trunk");
    EXPECT_EQ(grid.item(150, 0)->text(), "  150");
    EXPECT_EQ(grid.item(150, 1)->text(), "Last");

    // Edits reach the check lists before any save.
    grid.item(2, 1)->setText(QString::fromUtf8("Юг"));
    grid.item(2, 2)->setText("C");
    // The edit has reached the table although nothing has been saved yet.
    EXPECT_EQ(panel.table().row(2).Device, "C");
    grid.item(150, 4)->setText("149");
    ASSERT_TRUE(panel.ButtonTrkSetOkClick().isEmpty());
    // The file is read again from disk, so this checks what was written and not what the panel
    // still holds in memory.
    const TrunkDatLoad back = LoadTrunkDat(QDir(work.path()).filePath("Trunk.dat"));
    EXPECT_EQ(back.rows[149].Trunk, "149");
    // Fields are held as Cp1251 bytes, so the expected text is encoded before it is compared.
    EXPECT_EQ(back.rows[1].Direction, EncodeCp1251(QString::fromUtf8("Юг")));
}

class OtherClick : public EngineFixture
{
protected:
    OtherClick() : panel(engine, directory, dialogs)
    {
        directory.loadFromText("1000\t2200\r\n1001\t2201\r\n1002\t2202\r\n");
        panel.setProgramFolder(work.path());
    }
    // Armed means more than an enabled button: the number field and the file button must be locked
    // as well.
    bool armed() const
    {
        return panel.ButtonOther->isEnabled() && !panel.EditTel->isEnabled() &&
               !panel.ButtonOpenTelFile->isEnabled();
    }
    QTemporaryDir work;
    ExtensionDirectory directory;
    PanelTel panel;
};

TEST_F(OtherClick, EveryPathDisarms)
{
    const QString list = QDir(work.path()).filePath("list.xlsx");
    XlsxFixture f;
    // Each cell is given as row, column and value: a heading in row 1 and the number 1001 below
    // it. The job further down is made for 1000 and 1002, the directory entries that this list
    // does not contain.
    f.list = {{1, 2, "Ext"}, {2, 2, 1001.0}};
    ASSERT_TRUE(WriteXlsx(list, f));

    panel.operationButtons[3]->click(); // clip
    panel.ArmSpreadsheetMode();
    EXPECT_TRUE(armed());
    EXPECT_EQ(panel.operationIndex(), 0) << "clip becomes oos when the batch is armed";

    panel.ButtonOther->click(); // dialog cancelled
    EXPECT_FALSE(armed());
    EXPECT_TRUE(panel.EditTel->isEnabled());

    panel.ArmSpreadsheetMode();
    dialogs.fileAnswers << list;
    // Declining the question must leave no job behind, but the batch is disarmed all the same and
    // has to be armed again for the next path.
    dialogs.questionAnswers << false; // "No"
    panel.ButtonOther->click();
    EXPECT_FALSE(armed());
    EXPECT_FALSE(engine.jobRunning());

    panel.ArmSpreadsheetMode();
    dialogs.fileAnswers << list;
    // The class digits are filtered on this path too, although the operation is oos and does not
    // use them: "1 2" is left as "12".
    panel.EditDcos->setText("1 2");
    panel.ButtonOther->click();
    EXPECT_FALSE(armed());
    ASSERT_TRUE(engine.jobRunning());
    EXPECT_EQ(engine.PendingCommands, (QList<QByteArray>{"force ext nr 1000 oos.Telephone 1000",
                                                         "force ext nr 1002 oos.Telephone 1002"}));
    EXPECT_EQ(panel.EditDcos->text(), "12");

    // While a job runs the click only disarms.
    panel.ArmSpreadsheetMode();
    dialogs.shown.clear();
    panel.ButtonOther->click();
    EXPECT_FALSE(armed());
    // Opening a file dialog is recorded in shown as well, so an empty list proves that not even
    // the file was asked for.
    EXPECT_TRUE(dialogs.shown.isEmpty());
}
