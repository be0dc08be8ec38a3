// The alarm watch in the main window, offscreen: the colour of an alarm line
// read back from the painted terminal and archive, the status panel and its
// acknowledgement, the rules on the settings page (refused at Save naming
// the row, nothing written), a damaged rules file at start-up, and the list
// window on a capture day with odd line ends.

#include "ConsoleHarness.h"
#include "TestFiles.h"
#include "common/core/ArchiveLayout.h"

#include "alarms/core/AlarmJournal.h"
#include "alarms/core/AlarmWatch.h"
#include "alarms/ui/AlarmIndicators.h"
#include "alarms/ui/AlarmListWindow.h"
#include "alarms/ui/AlarmRulesGroup.h"
#include "alarms/ui/AlarmTrayNotifier.h"
#include "console/core/ConsoleCore.h"
#include "settings/core/SettingsFiles.h"
#include "settings/ui/SettingsPage.h"
#include "terminal/core/CaptureFiles.h"
#include "terminal/core/MemorySerialLink.h"
#include "terminal/core/ReceivePath.h"
#include "terminal/core/TerminalScreen.h"
#include "terminal/ui/TForm1.h"
#include "terminal/ui/TerminalView.h"
#include "viewers/core/ArchiveFiles.h"
#include "viewers/core/ArchiveText.h"
#include "viewers/ui/ArchiveTextView.h"
#include "viewers/ui/TForm2.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace
{

struct RecordingNotifier : AlarmNotifier {
    QStringList texts;
    void notify(const QString &, const QString &text) override { texts << text; }
};

class AlarmWindowTest : public ::testing::Test, protected ConsoleHarness
{
protected:
    MemorySerialLink link;
    RecordingNotifier notices;
    std::unique_ptr<TForm1> form;

    QString path(const QString &name) const { return QDir(work.path()).filePath(name); }

    // A captured day where each alarm line follows one that makes the rule
    // "(\\w+\\s?)+$" backtrack without end.
    void writeRunawayDay(const QDate &day, int alarms)
    {
        QByteArray capture;
        for (int i = 0; i < alarms; ++i)
            capture += QByteArray(40, 'a') + "!\r\nGR 3 TRUNK DOWN\r\n";
        WriteFile(ArchiveLayout::capturePath(program.path(), day), capture);
    }

    void start()
    {
        WriteFile(path("cos.dat"), "1234\t3534\r\n");
        TForm1::Options o = options(&link);
        o.alarmNotifier = &notices;
        form = std::make_unique<TForm1>(o);
        form->resize(1000, 700);
        form->show();
        QCoreApplication::processEvents();
    }
    void startWithRules()
    {
        WriteFile(path(AlarmsIniName), "TRUNK DOWN^0^0^Critical^1^\r\n"
                                       "CARD [0-9]+ FAIL^1^1^Minor^0^\r\n");
        start();
    }
    // The alarm panel once the interval that paces its count has passed.
    QString alarmPanelLater()
    {
        clock.advanceMs(AlarmIndicators::CountIntervalMs);
        if (auto *shown = form->findChild<AlarmIndicators *>())
            shown->showDueCount();
        return form->panelText(10);
    }
    // The colour painted at the right end of a terminal line (past its text).
    QColor terminalColourOf(int line)
    {
        form->Memo1->catchUp();
        const QImage img = form->Memo1->viewport()->grab().toImage();
        const int y = (line - form->Memo1->firstVisibleLine()) * form->Memo1->lineHeight() +
                      form->Memo1->lineHeight() / 2;
        return img.pixelColor(img.width() - 4, y);
    }
};

} // namespace

TEST_F(AlarmWindowTest, AlarmLinesArePaintedInTheirColourAndCountedUntilAcknowledged)
{
    startWithRules();
    EXPECT_EQ(form->panelText(10), "Alarms 0");
    link.inject("CALL 1\r\nGR 3 trunk down\r\nCARD 7 FAIL\r\nCALL 2\r\nTRUNK DOWN, not yet");
    EXPECT_EQ(terminalColourOf(0), QColor(Qt::black));
    EXPECT_EQ(terminalColourOf(1), QColor(0xff, 0x50, 0x50));
    EXPECT_EQ(terminalColourOf(2), QColor(0xff, 0xff, 0x60));
    EXPECT_EQ(terminalColourOf(4), QColor(Qt::black)); // still being assembled
    EXPECT_EQ(alarmPanelLater(), "Alarms 2");
    auto *panel = form->StatusBar1->findChild<QLabel *>("PanelAlarms");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->styleSheet().contains("#ff5050")) << panel->styleSheet().toStdString();
    // The operator was at the console: no notice. Minimised, a notice.
    link.inject("\r\n");
    EXPECT_TRUE(notices.texts.isEmpty());
    form->setWindowState(Qt::WindowMinimized);
    link.inject("GR 4 TRUNK DOWN\r\n");
    EXPECT_EQ(notices.texts, QStringList{"GR 4 TRUNK DOWN"});
    EXPECT_EQ(alarmPanelLater(), "Alarms 4");
    form->setWindowState(Qt::WindowNoState);

    form->ImageAlarmsClick();
    EXPECT_TRUE(form->FormAlarms->isVisible());
    EXPECT_EQ(form->FormAlarms->rowCount(), 4);
    form->FormAlarms->ButtonAckClick();
    EXPECT_EQ(form->panelText(10), "Alarms 0");
    EXPECT_TRUE(panel->styleSheet().isEmpty());
    // The line keeps its colour; only the count is acknowledged.
    EXPECT_EQ(terminalColourOf(1), QColor(0xff, 0x50, 0x50));
}

TEST_F(AlarmWindowTest, AWorseAlarmChangesThePanelAndTheTrayAtOnce)
{
    startWithRules();
    auto *panel = form->StatusBar1->findChild<QLabel *>("PanelAlarms");
    ASSERT_NE(panel, nullptr);
    const qint64 plain = form->TrayIcon1->icon().cacheKey();
    struct Step {
        QByteArray line;
        QString text, colour; // the panel's text and colour after the line
    };
    const Step steps[] = {
        {"CARD 7 FAIL\r\n", "Alarms 1", "#ffff60"},
        {"CARD 8 FAIL\r\n", "Alarms 2", "#ffff60"},     // only the count grows
        {"GR 3 TRUNK DOWN\r\n", "Alarms 3", "#ff5050"}, // worse: repainted
        {"CARD 9 FAIL\r\n", "Alarms 4", "#ff5050"},     // the worst stays
    };
    for (const Step &st : steps) {
        link.inject(st.line);
        EXPECT_EQ(alarmPanelLater(), st.text) << st.line.constData();
        EXPECT_TRUE(panel->styleSheet().contains(st.colour))
            << st.line.constData() << panel->styleSheet().toStdString();
        EXPECT_NE(form->TrayIcon1->icon().cacheKey(), plain) << st.line.constData();
        EXPECT_EQ(form->TrayIcon1->toolTip(), "VEXA PBX: alarms not acknowledged");
    }
    form->ImageAlarmsClick();
    form->FormAlarms->ButtonAckClick();
    EXPECT_EQ(form->panelText(10), "Alarms 0");
    EXPECT_TRUE(panel->styleSheet().isEmpty());
    EXPECT_EQ(form->TrayIcon1->icon().cacheKey(), plain);
    EXPECT_EQ(form->TrayIcon1->toolTip(), "VEXA PBX");
}

// A flood of alarms changes the panel's text a few times a second, not at
// every read; a worse alarm and an acknowledgement are shown at once, and the
// last count always arrives.
TEST_F(AlarmWindowTest, AFloodsCountIsPacedAndItsLastValueAlwaysShown)
{
    startWithRules();
    auto *shown = form->findChild<AlarmIndicators *>();
    ASSERT_NE(shown, nullptr);
    QStringList texts;
    QObject::connect(shown, &AlarmIndicators::countShown,
                     [&texts](const QString &t) { texts << t; });
    const qint64 step = 10; // ms between the reads of the flood
    const int reads = int(AlarmIndicators::CountIntervalMs / step) * 4;
    for (int i = 0; i < reads; ++i) {
        link.inject(QByteArray("CARD ") + QByteArray::number(i) + " FAIL\r\n");
        clock.advanceMs(step);
    }
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.first(), "Alarms 1"); // the first alarm at once
    EXPECT_LE(texts.size(), 1 + reads * step / AlarmIndicators::CountIntervalMs);
    EXPECT_GE(texts.size(), 4);
    // Each text shown was the count at that read: never one ahead, never
    // the same twice.
    for (int i = 1; i < texts.size(); ++i)
        EXPECT_LT(texts[i - 1].mid(7).toInt(), texts[i].mid(7).toInt()) << i;
    // The last read's count is held back, not lost: the timer shows it once
    // the interval is up, and not before.
    link.inject("CARD 997 FAIL\r\n");
    link.inject("CARD 998 FAIL\r\n"); // the same moment: within the interval
    const QString before = form->panelText(10);
    EXPECT_EQ(before, QString("Alarms %1").arg(reads + 1));
    EXPECT_TRUE(shown->countHeldBack());
    auto *timer = shown->findChild<QTimer *>();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive()) << "nothing would show the held count";
    EXPECT_LE(timer->interval(), AlarmIndicators::CountIntervalMs);
    shown->showDueCount(); // early: nothing yet
    EXPECT_EQ(form->panelText(10), before);
    clock.advanceMs(AlarmIndicators::CountIntervalMs);
    shown->showDueCount();
    EXPECT_EQ(form->panelText(10), QString("Alarms %1").arg(reads + 2));
    EXPECT_FALSE(shown->countHeldBack());
    // A worse alarm right after: at once, with the whole count.
    link.inject("CARD 999 FAIL\r\nGR 3 TRUNK DOWN\r\n");
    EXPECT_EQ(form->panelText(10), QString("Alarms %1").arg(reads + 4));
    auto *panel = form->StatusBar1->findChild<QLabel *>("PanelAlarms");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->styleSheet().contains("#ff5050")) << panel->styleSheet().toStdString();
    link.inject("CARD 1000 FAIL\r\n");
    form->ImageAlarmsClick();
    form->FormAlarms->ButtonAckClick(); // at once, the held count dropped
    EXPECT_EQ(form->panelText(10), "Alarms 0");
    EXPECT_FALSE(shown->countHeldBack());
    EXPECT_EQ(alarmPanelLater(), "Alarms 0");
}

TEST_F(AlarmWindowTest, ABadRuleIsRefusedAtSaveNamingTheRowAndNothingIsWritten)
{
    WriteFile(path(SetingsStrName), "\r\n0\r\n^^\r\n\r\n\r\n0\r\n\r\n\r\n");
    start();
    const auto before = ReadFile(path(MetaKeyIniName));
    form->PageCon->setCurrentIndex(0);
    dialogs.inputAnswers << "";
    form->PageCon->setCurrentIndex(3);
    ASSERT_TRUE(form->SettingsPageWidget->unlocked());
    // The group's button stands right under "Remote Access" and opens the group.
    QPushButton *access = form->SettingsPageWidget->BrAccess;
    QPushButton *open = nullptr;
    for (auto *b : access->parentWidget()->findChildren<QPushButton *>())
        if (b->text() == "Alarms")
            open = b;
    ASSERT_NE(open, nullptr);
    form->resize(1280, 800);
    form->show();
    QApplication::processEvents();
    EXPECT_EQ(open->geometry().left(), access->geometry().left());
    EXPECT_GT(open->geometry().top(), access->geometry().bottom());
    open->click();
    EXPECT_TRUE(form->PsetAlarms->isVisible());
    AlarmRulesGroup *g = form->PsetAlarms;
    g->setRules({AlarmRule{"TRUNK DOWN", false, false, AlarmSeverity::Major, true},
                 AlarmRule{"ALM (12", true, false, AlarmSeverity::Major, true}});
    dialogs.shown.clear();
    form->SettingsPageWidget->Button3Click();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].startsWith("error: Alarm rule 2: the regular expression is not "
                                            "valid"))
        << dialogs.shown[0].toStdString();
    EXPECT_FALSE(QFile::exists(path(AlarmsIniName)));
    EXPECT_EQ(ReadFile(path(MetaKeyIniName)), before); // all or nothing
    link.inject("TRUNK DOWN 1\r\n");
    EXPECT_EQ(form->alarmWatch().unacknowledged(), 0);

    // Mended, saved: written and in effect at once.
    g->setRules({AlarmRule{"TRUNK DOWN", false, false, AlarmSeverity::Major, true},
                 AlarmRule{"ALM \\(12", true, false, AlarmSeverity::Major, true}});
    dialogs.shown.clear();
    form->SettingsPageWidget->Button3Click();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
    EXPECT_EQ(ReadFile(path(AlarmsIniName)),
              QByteArray("TRUNK DOWN^0^0^Major^1^\r\nALM \\(12^1^0^Major^1^\r\n"));
    link.inject("TRUNK DOWN 2\r\nALM (12) X\r\n");
    EXPECT_EQ(form->alarmWatch().unacknowledged(), 2);

    // A text the code page lacks cannot come back: refused.
    g->setRules({AlarmRule{"X", false, false, AlarmSeverity::Major, true}});
    g->GridAlarms->item(0, AlarmRulesGroup::ColText)->setText(QString::fromUtf8("\u65e5"));
    dialogs.shown.clear();
    form->SettingsPageWidget->Button3Click();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].contains("Alarm rule 1: the text holds a character"));

    // Cancel puts back the rules in effect.
    form->SettingsPageWidget->Button4Click();
    EXPECT_EQ(g->rules().size(), 2);
}

TEST_F(AlarmWindowTest, ADamagedRulesFileGivesOneWarningAndTheRulesItHolds)
{
    WriteFile(path(AlarmsIniName), "TRUNK DOWN^0^0^Major^1^\r\n(bad^1^0^Major^1^\r\n");
    start();
    QStringList warnings = dialogs.shown.filter("warning: ");
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(path(AlarmsIniName))) << warnings[0].toStdString();
    EXPECT_EQ(form->PsetAlarms->rules().size(), 1);
    link.inject("TRUNK DOWN\r\n");
    EXPECT_EQ(form->alarmWatch().unacknowledged(), 1);
}

TEST_F(AlarmWindowTest, TheListOfADayWithOddLineEndsOpensItsLinesInTheArchive)
{
    startWithRules();
    const QDate day(2007, 3, 4);
    const QByteArray capture =
        "A\rGR 1 TRUNK DOWN\r\r\nB\nCARD 12 FAIL\r\nC\rD\r\r\nGR 2 TRUNK DOWN\r\nE";
    WriteFile(ArchiveLayout::capturePath(program.path(), day), capture);
    WriteFile(program.path() + "/alarms/2007/03/04-03-07.ALM",
              "09:15:00^Critical^GR 1 TRUNK DOWN^\r\n");
    AlarmListWindow *w = form->FormAlarms;
    w->showDay(day);
    ASSERT_EQ(w->rowCount(), 3);
    const ArchiveText viewer(capture);
    const int want[] = {6, 3, 1}; // newest first, the archive viewer's numbers
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w->row(i).archiveLine, want[i]);
        EXPECT_EQ(viewer.line(want[i]), w->row(i).line);
    }
    EXPECT_EQ(w->cellText(2, AlarmListWindow::ColTime), "09:15:00");
    EXPECT_EQ(w->cellText(0, AlarmListWindow::ColTime), "");
    EXPECT_EQ(w->cellText(1, AlarmListWindow::ColSeverity), "Minor");
    EXPECT_EQ(w->csv({2}), QByteArray("\xef\xbb\xbf"
                                      "Date,Time,Severity,Line,Text\r\n"
                                      "04-03-2007,09:15:00,Critical,2,GR 1 TRUNK DOWN\r\n"));

    // Not on the terminal: the day opens in the archive viewer at the line,
    // which is painted in its colour there too.
    w->GridListDblClick(1);
    TForm2 *arch = form->Form2;
    EXPECT_TRUE(arch->isVisible());
    EXPECT_EQ(arch->MemoArch->selectedLines(), std::make_pair(3, 3));
    QCoreApplication::processEvents();
    const QImage img = arch->MemoArch->viewport()->grab().toImage();
    const int lh = arch->MemoArch->lineHeight();
    const int top = arch->MemoArch->firstVisibleLine();
    EXPECT_EQ(img.pixelColor(img.width() - 4, (3 - top) * lh + lh / 2), QColor(0xff, 0xff, 0x60));
    EXPECT_EQ(img.pixelColor(img.width() - 4, (2 - top) * lh + lh / 2), QColor(Qt::white));

    const QString csvPath = QDir(work.path()).filePath("alarms.csv");
    dialogs.fileAnswers << csvPath;
    w->ButtonCsvClick();
    EXPECT_EQ(ReadFile(csvPath), w->csv());
    EXPECT_EQ(ReadFile(csvPath).count("\r\n"), 4);

    w->GridList->selectRow(2);
    w->ButtonCopyClick();
    EXPECT_EQ(QApplication::clipboard()->text(), "09:15:00\tCritical\t2\tGR 1 TRUNK DOWN");
}

TEST_F(AlarmWindowTest, TodaysAlarmStillOnScreenIsShownInTheTerminal)
{
    startWithRules();
    form->ImageAlarmsClick();
    link.inject("CALL 1\r\nCALL 2\r\nGR 5 TRUNK DOWN\r\nCALL 3\r\n");
    AlarmListWindow *w = form->FormAlarms;
    ASSERT_EQ(w->rowCount(), 1); // joined the open list as it arrived
    EXPECT_EQ(w->cellText(0, AlarmListWindow::ColTime), "10:00:00");
    w->GridListDblClick(0);
    EXPECT_EQ(form->Memo1->selectedLines(), std::make_pair(2, 2));
    EXPECT_FALSE(form->Form2->isVisible());

    // Read again from the capture file: the same alarm, at its time.
    w->showDay(clock.today());
    ASSERT_EQ(w->rowCount(), 1);
    EXPECT_EQ(w->row(0).time, QTime(10, 0));
    EXPECT_EQ(w->row(0).archiveLine, 2);

    // Once it has left the screen, the archive shows it.
    form->screen().clear();
    w->GridListDblClick(0);
    EXPECT_TRUE(form->Form2->isVisible());
    EXPECT_EQ(form->Form2->MemoArch->selectedLines(), std::make_pair(2, 2));
}

// A rules file with lone CR line ends is read whole; a Save of the settings
// page that never touched the rules leaves it as it is, byte for byte; one
// that changed them keeps the lines the start-up warning named.
TEST_F(AlarmWindowTest, ASaveWritesTheRulesFileOnlyWhenItsRulesChangedAndKeepsWhatWasLeftOut)
{
    const QByteArray file = "TRUNK DOWN^0^0^Critical^1^\r"
                            "CARD [0-9]+ FAIL^1^1^Minor^0^\r"
                            "(bad^1^0^Major^1^\r"
                            "FAN^0^0^Warning^0^\r"
                            "CLOCK^0^1^Major^1^\r";
    WriteFile(path(AlarmsIniName), file);
    WriteFile(path(SetingsStrName), "\r\n0\r\n^^\r\n\r\n\r\n0\r\n\r\n\r\n");
    start();
    EXPECT_EQ(form->PsetAlarms->rules().size(), 4);
    const QStringList warnings = dialogs.shown.filter("warning: ");
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains("(3)")) << warnings[0].toStdString();
    link.inject("FAN 2 STOPPED\r\nCLOCK LOST\r\n");
    EXPECT_EQ(form->alarmWatch().unacknowledged(), 2);

    dialogs.inputAnswers << "";
    form->PageCon->setCurrentIndex(3);
    ASSERT_TRUE(form->SettingsPageWidget->unlocked());
    dialogs.shown.clear();
    form->SettingsPageWidget->Button3Click();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
    EXPECT_EQ(ReadFile(path(AlarmsIniName)), file);

    QList<AlarmRule> rules = form->PsetAlarms->rules();
    rules.removeAt(2);
    form->PsetAlarms->setRules(rules);
    form->SettingsPageWidget->Button3Click();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
    EXPECT_EQ(ReadFile(path(AlarmsIniName)), QByteArray("TRUNK DOWN^0^0^Critical^1^\r\n"
                                                        "CARD [0-9]+ FAIL^1^1^Minor^0^\r\n"
                                                        "CLOCK^0^1^Major^1^\r\n"
                                                        "(bad^1^0^Major^1^\r\n"));
}

// A Save of the rules holds from then on, in the archive viewer too; one
// that would cut a file read only in part is refused before anything is
// written.
TEST_F(AlarmWindowTest, ASavedRuleRecoloursTheOpenArchiveAndACutFileIsNotSavedOver)
{
    startWithRules();
    const QDate day(2007, 3, 4);
    WriteFile(ArchiveLayout::capturePath(program.path(), day), "A\r\nFAN 2 STOPPED\r\nB\r\n");
    TForm2 *arch = form->Form2;
    arch->launch();
    arch->openAtLine(ArchiveKind::Capture, day, 0);
    const auto colourOf = [arch](int line) {
        QCoreApplication::processEvents();
        const QImage img = arch->MemoArch->viewport()->grab().toImage();
        const int lh = arch->MemoArch->lineHeight();
        const int y = (line - arch->MemoArch->firstVisibleLine()) * lh + lh / 2;
        return img.pixelColor(img.width() - 4, y);
    };
    EXPECT_EQ(colourOf(1), QColor(Qt::white));

    dialogs.inputAnswers << "";
    form->PageCon->setCurrentIndex(3);
    ASSERT_TRUE(form->SettingsPageWidget->unlocked());
    QList<AlarmRule> rules = form->PsetAlarms->rules();
    rules << AlarmRule{"FAN", false, false, AlarmSeverity::Minor, false};
    form->PsetAlarms->setRules(rules);
    dialogs.shown.clear();
    form->SettingsPageWidget->Button3Click();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
    EXPECT_EQ(colourOf(1), QColor(0xff, 0xff, 0x60));
    EXPECT_EQ(colourOf(2), QColor(Qt::white));
    link.inject("FAN 3 STOPPED\r\n");
    EXPECT_EQ(form->alarmWatch().unacknowledged(), 1);

    // A file over the bound: only its start was read, so a changed Save
    // would lose its end.
    form->close();
    form.reset();
    QByteArray big = "TRUNK DOWN^0^0^Critical^1^\r\n";
    while (big.size() <= AlarmsMaxFileBytes)
        big += "; a remark the console does not read\r\n";
    WriteFile(path(AlarmsIniName), big);
    start();
    const QByteArray setingsBefore = ReadFile(path(SetingsIniName));
    const QByteArray metaBefore = ReadFile(path(MetaKeyIniName));
    dialogs.inputAnswers << "";
    form->PageCon->setCurrentIndex(3);
    ASSERT_TRUE(form->SettingsPageWidget->unlocked());
    form->PsetAlarms->setRules(rules);
    dialogs.shown.clear();
    form->SettingsPageWidget->Button3Click();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].contains("only its start was read"))
        << dialogs.shown[0].toStdString();
    EXPECT_EQ(ReadFile(path(AlarmsIniName)), big);
    EXPECT_EQ(ReadFile(path(SetingsIniName)), setingsBefore);
    EXPECT_EQ(ReadFile(path(MetaKeyIniName)), metaBefore);
}

// Lines from the exchange are outside input: in the CSV file a line a
// spreadsheet would take for a formula is text, the file is UTF-8 with its
// byte order mark, and a copied line holding a TAB stays one field.
TEST_F(AlarmWindowTest, SavedAndCopiedRowsStayTextInASpreadsheet)
{
    startWithRules();
    const QDate day(2007, 3, 4);
    WriteFile(ArchiveLayout::capturePath(program.path(), day),
              "=HYPERLINK(\"x\") TRUNK DOWN\r\n@SUM TRUNK DOWN\r\n"
              "-1 \xc0\xc2\xc0\xd0\xc8\xdf TRUNK DOWN\r\nGR\t2 TRUNK DOWN\r\n");
    AlarmListWindow *w = form->FormAlarms;
    w->showDay(day);
    ASSERT_EQ(w->rowCount(), 4);
    const QByteArray csv = w->csv();
    EXPECT_TRUE(csv.startsWith("\xef\xbb\xbf"
                               "Date,"));
    EXPECT_TRUE(csv.contains(",\"'=HYPERLINK(\"\"x\"\") TRUNK DOWN\"\r\n")) << csv.constData();
    EXPECT_TRUE(csv.contains(",'@SUM TRUNK DOWN\r\n")) << csv.constData();
    EXPECT_TRUE(
        csv.contains(",'-1 \xd0\x90\xd0\x92\xd0\x90\xd0\xa0\xd0\x98\xd0\xaf TRUNK DOWN\r\n"))
        << csv.constData();
    w->GridList->selectRow(0);
    w->ButtonCopyClick();
    EXPECT_EQ(QApplication::clipboard()->text(), "\tCritical\t4\t\"GR\t2 TRUNK DOWN\"");
    // A pasted table is read as the CSV file is.
    w->GridList->selectRow(3);
    w->ButtonCopyClick();
    EXPECT_EQ(QApplication::clipboard()->text(),
              "\tCritical\t1\t\"'=HYPERLINK(\"\"x\"\") TRUNK DOWN\"");
    w->GridList->selectRow(2);
    w->ButtonCopyClick();
    EXPECT_EQ(QApplication::clipboard()->text(), "\tCritical\t2\t'@SUM TRUNK DOWN");
}

// Alarms that arrive while the list is open join it (a few times a second,
// not row by row) and get their line in the capture file, in the window and
// in the CSV file; the count says "1 alarm".
TEST_F(AlarmWindowTest, AlarmsArrivingWhileTheListIsOpenGetTheirLine)
{
    startWithRules();
    AlarmListWindow *w = form->FormAlarms;
    form->ImageAlarmsClick();
    link.inject("CALL 1\r\nGR 5 TRUNK DOWN\r\n");
    ASSERT_EQ(w->rowCount(), 1);
    EXPECT_EQ(w->LabelAlarms->text(), "1 alarm on 05-03-2007");
    link.inject("CALL 2\r\nCARD 7 FAIL\r\n");
    ASSERT_EQ(w->rowCount(), 2);
    EXPECT_TRUE(w->csv().contains(",2,GR 5 TRUNK DOWN\r\n")) << w->csv().constData();
    EXPECT_EQ(w->cellText(0, AlarmListWindow::ColLine), "4");
    EXPECT_EQ(w->cellText(1, AlarmListWindow::ColLine), "2");
}

// A live alarm has its line the moment it is listed, counted past a kept
// copy of the day joined before the console's own file and past the lines a
// start earlier that day wrote, also when its read took over a second and the
// same text came twice. A line held on the screen has none until it is in
// the file, then the one it was written at.
TEST_F(AlarmWindowTest, ALiveAlarmHasItsCaptureLineAtOnceAndNeverAWrongOne)
{
    const QDate today = clock.today();
    const QString folder = ArchiveLayout::captureFolder(program.path(), today);
    const QString base = folder + "/" + ArchiveLayout::captureFileName(today);
    WriteFile(base.left(base.size() - 3) + "BAK", "KEPT 1\r\nCARD 7 FAIL\r\n");
    WriteFile(base, "EARLIER\r\nCARD 7 FAIL\r\nEARLIER\r\n");
    startWithRules();
    // Each line of a read takes 600 ms to handle: the read's lines share
    // the read's time, its alarms arrive in the next seconds.
    form->core().watchLines([this](const QByteArray &, quint64) { clock.advanceMs(600); });
    AlarmListWindow *w = form->FormAlarms;
    form->ImageAlarmsClick();
    ASSERT_EQ(w->rowCount(), 2); // the copy's and the earlier start's
    link.inject("CALL 1\r\nCARD 7 FAIL\r\nCALL 2\r\nCARD 7 FAIL\r\nGR 5 TRUNK DOWN\r\n");
    ASSERT_EQ(w->rowCount(), 5);
    // Lines of the joined day (the copy, then the console's file), from 1.
    const QStringList expected = {"10", "9", "7", "4", "2"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(w->cellText(i, AlarmListWindow::ColLine), expected[i]) << "row " << i;
    const QByteArray csv = w->csv();
    EXPECT_TRUE(csv.contains(",9,CARD 7 FAIL\r\n") && csv.contains(",7,CARD 7 FAIL\r\n") &&
                csv.contains(",10,GR 5 TRUNK DOWN\r\n"))
        << csv.constData();

    // Held: not in the file yet, so no line; the end of the hold writes it.
    // A look at the file meanwhile finds nothing and looks again later.
    form->receivePath().CaptureClick();
    link.inject("CARD 9 FAIL\r\n");
    ASSERT_EQ(w->rowCount(), 6);
    EXPECT_EQ(w->cellText(0, AlarmListWindow::ColLine), "");
    auto *fill = w->findChild<QTimer *>("LineFillTimer");
    ASSERT_NE(fill, nullptr);
    EXPECT_TRUE(fill->isActive());
    w->fillLines(); // as the timer does
    EXPECT_EQ(w->cellText(0, AlarmListWindow::ColLine), "");
    EXPECT_TRUE(fill->isActive()) << "a held line is looked for again";
    EXPECT_GT(fill->interval(), AlarmListWindow::FillMs);
    form->receivePath().CaptureClick();
    QCoreApplication::processEvents();
    EXPECT_EQ(w->cellText(0, AlarmListWindow::ColLine), "11");
    EXPECT_FALSE(fill->isActive());
    EXPECT_TRUE(w->csv().contains(",11,CARD 9 FAIL\r\n")) << w->csv().constData();
    link.inject("CARD 10 FAIL\r\n");
    EXPECT_EQ(w->cellText(0, AlarmListWindow::ColLine), "12");

    // The same report held and again right after the hold, in the same
    // second: the held one finds its own line, not the newer one's.
    form->receivePath().CaptureClick();
    link.inject("CARD 10 FAIL\r\n");
    form->receivePath().CaptureClick();
    link.inject("CARD 10 FAIL\r\n");
    EXPECT_EQ(w->cellText(0, AlarmListWindow::ColTime), w->cellText(1, AlarmListWindow::ColTime));
    EXPECT_EQ(w->cellText(0, AlarmListWindow::ColLine), "14");
    EXPECT_EQ(w->cellText(1, AlarmListWindow::ColLine), "");
    QCoreApplication::processEvents();
    EXPECT_EQ(w->cellText(1, AlarmListWindow::ColLine), "13");
    EXPECT_EQ(w->cellText(0, AlarmListWindow::ColLine), "14");
}

// The Lines of the list as the archive viewer shows the day: each row's
// Line holds the row's text there; blank and "not captured" are kept as
// they are.
static QStringList checkedLines(AlarmListWindow *w, const QString &program, const QDate &day)
{
    const ArchiveOpenResult opened = OpenArchive(program, ArchiveKind::Capture, day, {});
    const ArchiveText viewer(opened.text);
    QStringList lines;
    for (int i = 0; i < w->rowCount(); ++i) {
        const QString l = w->cellText(i, AlarmListWindow::ColLine);
        bool number = false;
        const int n = l.toInt(&number);
        if (number && (n < 1 || n > viewer.lineCount() ||
                       QByteArray(viewer.line(n - 1).constData(), viewer.line(n - 1).size()) !=
                           w->row(i).line))
            lines << "wrong " + l;
        else
            lines << l;
    }
    return lines;
}

// Alarms held on the screen whose lines never reached the file (the capture
// switch was off when the hold ended) are listed once each, without a Line,
// and take no line of a later alarm of the same text.
TEST_F(AlarmWindowTest, HeldAlarmsThatNeverReachedTheFileTakeNoOthersLine)
{
    startWithRules();
    const QDate today = clock.today();
    link.inject("GR 1 TRUNK DOWN\r\n");
    form->receivePath().CaptureClick();
    clock.advanceSecs(3);
    link.inject("GR 1 TRUNK DOWN\r\nCARD 2 FAIL\r\n");
    form->CheckBox3->click(); // off
    form->receivePath().CaptureClick();
    form->CheckBox3->click(); // on
    clock.advanceSecs(3);
    link.inject("CARD 2 FAIL\r\nGR 1 TRUNK DOWN\r\n");
    AlarmListWindow *w = form->FormAlarms;
    form->ImageAlarmsClick();
    ASSERT_EQ(w->rowCount(), 5);
    const QStringList lines = checkedLines(w, program.path(), today);
    EXPECT_EQ(lines.filter("wrong").size(), 0) << lines.join(',').toStdString();
    EXPECT_EQ(lines.mid(2, 2), (QStringList{"", ""})) << lines.join(',').toStdString();
    EXPECT_EQ(w->cellText(2, AlarmListWindow::ColTime), w->cellText(3, AlarmListWindow::ColTime));
    EXPECT_EQ(w->cellText(2, AlarmListWindow::ColText), "CARD 2 FAIL");
    EXPECT_EQ(lines[4], "1");
}

// An alarm's day and time are those its line arrived at, as the capture
// file and its times record keep it, however late the line is handled: a
// line of 23:59:59 handled after midnight is the old day's, and a held line
// handled in the next second finds its line once the hold ends.
TEST_F(AlarmWindowTest, AnAlarmHasTheDayAndSecondItsLineArrivedIn)
{
    startWithRules();
    const QDate today = clock.today();
    AlarmListWindow *w = form->FormAlarms;
    form->ImageAlarmsClick();
    // Each line takes 600 ms to handle.
    form->core().watchLines([this](const QByteArray &, quint64) { clock.advanceMs(600); });
    clock.set(QDateTime(today, QTime(10, 0, 0, 500)));
    form->receivePath().CaptureClick();
    link.inject("CALL 1\r\nCARD 3 FAIL\r\n");
    form->receivePath().CaptureClick();
    QCoreApplication::processEvents();
    w->fillLines();
    ASSERT_EQ(w->rowCount(), 1);
    EXPECT_EQ(w->cellText(0, AlarmListWindow::ColTime), "10:00:00");
    EXPECT_EQ(checkedLines(w, program.path(), today), QStringList{"2"});

    clock.set(QDateTime(today, QTime(23, 59, 59, 500)));
    link.inject("CALL 2\r\nGR 4 TRUNK DOWN\r\n");
    QCoreApplication::processEvents();
    EXPECT_EQ(w->shownDay(), today);
    ASSERT_EQ(w->rowCount(), 2);
    EXPECT_EQ(w->cellText(0, AlarmListWindow::ColTime), "23:59:59");
    EXPECT_EQ(checkedLines(w, program.path(), today), (QStringList{"4", "2"}));
    w->showDay(today);
    EXPECT_EQ(checkedLines(w, program.path(), today), (QStringList{"4", "2"}));
    EXPECT_EQ(w->cellText(0, AlarmListWindow::ColTime), "23:59:59");
    w->showDay(today.addDays(1));
    EXPECT_EQ(w->rowCount(), 0);
}

// A copy of the day kept while the list is open moves the console's file
// along in the joined day: later live alarms still get the line the archive
// viewer shows.
TEST_F(AlarmWindowTest, ACopyOfTheDayKeptWhileTheListIsOpenMovesNoLiveLine)
{
    startWithRules();
    const QDate today = clock.today();
    const QString base = ArchiveLayout::capturePath(program.path(), today);
    AlarmListWindow *w = form->FormAlarms;
    form->ImageAlarmsClick();
    link.inject("CALL 1\r\nGR 1 TRUNK DOWN\r\n");
    ASSERT_EQ(w->rowCount(), 1);
    ASSERT_TRUE(QFile::copy(base, base.left(base.size() - 3) + "BAK"));
    link.inject("CALL 2\r\nGR 2 TRUNK DOWN\r\n");
    // The copy's own GR 1 (line 2) joins as a line of the day without a record.
    EXPECT_EQ(checkedLines(w, program.path(), today), (QStringList{"6", "4", "2"}));
    EXPECT_TRUE(w->csv().contains(",6,GR 2 TRUNK DOWN\r\n")) << w->csv().constData();
}

// Without the day's times record (it could not be written) a live alarm's
// line still counts the kept copy joined before the console's file.
TEST_F(AlarmWindowTest, ALiveAlarmsLineCountsAKeptCopyAlsoWithoutATimesRecord)
{
    const QDate today = clock.today();
    const QString base = ArchiveLayout::capturePath(program.path(), today);
    WriteFile(base.left(base.size() - 3) + "BAK", "KEPT 1\r\nKEPT 2\r\nKEPT 3\r");
    WriteFile(base, "\nEARLIER\r\n");
    ASSERT_TRUE(QDir().mkpath(ArchiveLayout::timesPath(program.path(), today))); // not a file
    startWithRules();
    AlarmListWindow *w = form->FormAlarms;
    form->ImageAlarmsClick();
    link.inject("CALL 1\r\nGR 5 TRUNK DOWN\r\n");
    ASSERT_EQ(w->rowCount(), 1);
    // KEPT 1..3 (the CR LF cut by the join ends KEPT 3), EARLIER, CALL 1.
    EXPECT_EQ(w->cellText(0, AlarmListWindow::ColLine), "6");
    w->showDay(today); // as read from the file
    ASSERT_EQ(w->rowCount(), 1);
    EXPECT_EQ(w->cellText(0, AlarmListWindow::ColLine), "6");
}

// Reading a past day that a rule is too slow for leaves that rule out of
// the list, said so, and never switches it off for live lines.
TEST_F(AlarmWindowTest, AListOfAPastDayNeverSwitchesOffALiveRule)
{
    WriteFile(path(AlarmsIniName), "TRUNK DOWN^0^0^Critical^1^\r\n(\\w+\\s?)+$^1^0^Minor^0^\r\n");
    start();
    const QDate day(2007, 3, 4);
    writeRunawayDay(day, 200);
    AlarmListWindow *w = form->FormAlarms;
    form->ImageAlarmsClick();
    w->showDay(day);
    EXPECT_EQ(w->rowCount(), 200);
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialogs.shown.filter("left out of the list of 04-03-2007").isEmpty())
        << dialogs.shown.join('\n').toStdString();
    EXPECT_TRUE(form->alarmWatch().matcher().switchedOff().isEmpty());
    // Each read tries every rule again, and says again what it left out.
    dialogs.shown.clear();
    w->showDay(day);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.shown.filter("left out of the list of 04-03-2007").size(), 1);
    link.inject("LIVE TEST LINE\r\n");
    EXPECT_EQ(form->panelText(10), "Alarms 1");
}

// A rule switched off for live lines misses alarms: the box, the month's
// log and the status panel all say so.
TEST_F(AlarmWindowTest, ALiveRuleSwitchedOffIsSaidInTheBoxTheLogAndThePanel)
{
    WriteFile(path(AlarmsIniName), "TRUNK DOWN^0^0^Critical^1^\r\n(\\w+\\s?)+$^1^0^Minor^0^\r\n");
    start();
    link.inject(QByteArray(40, 'a') + "!\r\n");
    QCoreApplication::processEvents();
    EXPECT_EQ(form->panelText(10), "Alarms 0, rule 2 off");
    auto *panel = form->StatusBar1->findChild<QLabel *>("PanelAlarms");
    ASSERT_NE(panel, nullptr);
    EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(panel->text()))
        << "the panel's text fits";
    EXPECT_FALSE(dialogs.shown.filter("Alarm rule 2 took too long").isEmpty());
    QFile log(ArchiveLayout::logPath(program.path(), clock.today()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
    EXPECT_TRUE(log.readAll().contains("Alarm rule 2 took too long to match and is switched off"));
}

// Without a tray the first notice opens the list from inside the read that
// raised it: the list holds each alarm of the day's record once.
TEST_F(AlarmWindowTest, AListOpenedByANoticeHoldsEachAlarmOnce)
{
    struct OpeningNotifier : AlarmNotifier {
        std::function<void()> open;
        void notify(const QString &, const QString &) override { open(); }
    } opener;
    WriteFile(path(AlarmsIniName), "TRUNK DOWN^0^0^Critical^1^\r\n");
    WriteFile(path("cos.dat"), "1234\t3534\r\n");
    TForm1::Options o = options(&link);
    o.alarmNotifier = &opener;
    form = std::make_unique<TForm1>(o);
    AlarmListWindow *w = form->FormAlarms;
    opener.open = [&] {
        if (!w->isVisible()) {
            w->show();
            w->showDay(clock.today());
        }
    };
    form->show();
    form->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    link.inject(
        "CALL 1\r\nGR 1 TRUNK DOWN\r\nCALL 2\r\nGR 2 TRUNK DOWN\r\nCALL 3\r\nGR 3 TRUNK DOWN\r\n");
    QCoreApplication::processEvents();
    link.inject("GR 4 TRUNK DOWN\r\n");
    QCoreApplication::processEvents();
    form->alarmWatch().flushRecords();
    const QList<AlarmJournalRecord> records = ReadAlarmJournal(program.path(), clock.today());
    ASSERT_EQ(records.size(), 4);
    ASSERT_EQ(w->rowCount(), 4) << w->csv().constData();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(w->row(i).line, records[3 - i].line);
}

// A desktop without a tray and without a notification service: the notice
// raises the alarm list, and the log says once that there is no tray.
TEST_F(AlarmWindowTest, WithoutATrayNoticesFallBackToTheAlarmListAndTheLogSaysSoOnce)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vexa-test-bus");
    startWithRules();
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "offscreen has no tray";
    QSystemTrayIcon tray;
    AlarmTrayNotifier n(&tray);
    int told = 0;
    QStringList shown;
    n.noTray = [&] { ++told; };
    n.showList = [&](const QString &title, const QString &) { shown << title; };
    n.notify("VEXA PBX alarm: Major", "GR 1 TRUNK DOWN");
    n.notify("VEXA PBX alarm: Minor", "CARD 2 FAIL");
    EXPECT_EQ(told, 1);
    EXPECT_EQ(shown, (QStringList{"VEXA PBX alarm: Major", "VEXA PBX alarm: Minor"}));
}

// A list left open on today turns to the new day with its first alarm; a
// list of a past day stays on it.
TEST_F(AlarmWindowTest, AListOpenOnTodayFollowsMidnight)
{
    startWithRules();
    AlarmListWindow *w = form->FormAlarms;
    form->ImageAlarmsClick();
    link.inject("GR 1 TRUNK DOWN\r\n");
    ASSERT_EQ(w->rowCount(), 1);
    clock.set(QDateTime(QDate(2007, 3, 6), QTime(0, 0, 5)));
    // The new day's first read holds two alarms: each listed once, with
    // its time and line.
    link.inject("GR 2 TRUNK DOWN\r\nCARD 4 FAIL\r\n");
    QCoreApplication::processEvents();
    EXPECT_EQ(w->shownDay(), QDate(2007, 3, 6));
    ASSERT_EQ(w->rowCount(), 2);
    EXPECT_EQ(w->row(0).line, "CARD 4 FAIL");
    EXPECT_EQ(w->row(1).line, "GR 2 TRUNK DOWN");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(w->cellText(i, AlarmListWindow::ColTime), "00:00:05") << i;
        EXPECT_EQ(w->cellText(i, AlarmListWindow::ColLine), QString::number(2 - i)) << i;
    }
    link.inject("GR 5 TRUNK DOWN\r\n");
    EXPECT_EQ(w->cellText(0, AlarmListWindow::ColLine), "3");

    w->showDay(QDate(2007, 3, 5));
    clock.set(QDateTime(QDate(2007, 3, 7), QTime(0, 0, 5)));
    link.inject("GR 3 TRUNK DOWN\r\n");
    EXPECT_EQ(w->shownDay(), QDate(2007, 3, 5));
}

// The archive viewer's colours match under the same guard: a runaway rule
// met while a day is painted is switched off and said so, and the others
// still paint.
TEST_F(AlarmWindowTest, ARunawayRuleMetInTheArchiveViewerIsSwitchedOff)
{
    WriteFile(path(AlarmsIniName), "TRUNK DOWN^0^0^Critical^1^\r\n(\\w+\\s?)+$^1^0^Minor^1^\r\n");
    start();
    const QDate day(2007, 3, 4);
    writeRunawayDay(day, 40);
    form->Form2->show();
    form->Form2->openAtLine(ArchiveKind::Capture, day, 0);
    QCoreApplication::processEvents();
    form->Form2->MemoArch->viewport()->grab();
    EXPECT_EQ(form->alarmWatch().historyMatcher().switchedOff(), QList<int>{1});
    EXPECT_TRUE(form->alarmWatch().matcher().switchedOff().isEmpty()) << "live lines keep it";
    QCoreApplication::processEvents(); // the box is shown from the event loop
    EXPECT_FALSE(dialogs.shown.filter("Alarm rule 2 took too long").isEmpty())
        << dialogs.shown.join('\n').toStdString();
    const QImage img = form->Form2->MemoArch->viewport()->grab().toImage();
    const int lh = form->Form2->MemoArch->lineHeight();
    const int top = form->Form2->MemoArch->firstVisibleLine();
    EXPECT_EQ(img.pixelColor(img.width() - 4, (1 - top) * lh + lh / 2), QColor(0xff, 0x50, 0x50));
}
