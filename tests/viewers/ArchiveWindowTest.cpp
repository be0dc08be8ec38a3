/*
 * Drives a TForm2 window by setting its widgets and calling its handlers directly, with a
 * temporary folder as its program folder. Where a test needs files, it writes captures or logs
 * there before the open or search that reads them. It then picks a date, runs a command and reads
 * back the label, the text, the selection and the recorded dialogs. The cases cover opening, a
 * failed open, date arithmetic, finding in the open text and finding across the archive.
 */
#include "ScriptedDialogs.h"
#include "viewers/ui/ArchiveFindDialog.h"
#include "viewers/ui/ArchiveTextView.h"
#include "viewers/ui/FindDialog.h"
#include "viewers/ui/TForm2.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace
{

// Members are destroyed in reverse order, so the form goes first, while the dialogs it points to
// and the folder it works in still exist. Keep form declared last.
struct ArchiveWindow {
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    TForm2 form{nullptr};
    ArchiveWindow()
    {
        form.setProgramFolder(dir.path());
        form.setDialogs(&dialogs);
        form.resize(900, 600);
        form.show();
    }
    // Writes a file at a path relative to the program folder, making its parent folders first
    // because QFile::open does not. A failed ASSERT_TRUE leaves only put; the test body carries on
    // with the failure recorded.
    void put(const QString &rel, const QByteArray &bytes)
    {
        const QString path = dir.path() + "/" + rel;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void pick(int d, int m, int y) { form.setPickedDate({d, m, y}); }
};

} // namespace

TEST(ArchiveWindow, OpensADayAndKeepsTextWhenNoFile)
{
    ArchiveWindow w;
    EXPECT_EQ(w.form.Label1->text(), QStringLiteral("NoFile Open"));
    EXPECT_EQ(w.form.ComboBoxM->count(), 12);
    // The length is passed because the content holds a NUL: built from the bare literal, the
    // QByteArray would end at "before NUL". The checks below need the text after the NUL and after
    // the 0x1a byte to be there, and each CR LF to read as one line break.
    w.put("archive/2007/03/05-03-07.CAP",
          QByteArray("ALM 01 POWER\r\nbefore NUL\0after NUL \x1a end\r\nlast\r\n", 49));
    w.pick(5, 3, 2007);
    w.form.ButtonOpenClick();
    EXPECT_EQ(w.form.Label1->text(), QStringLiteral("Open File - 05-03-07.CAP"));
    const QString text = w.form.MemoArch->toPlainText();
    EXPECT_TRUE(text.startsWith("ALM 01 POWER\nbefore NUL")) << text.toStdString();
    EXPECT_TRUE(text.contains("after NUL \x1a end\nlast")) << text.toStdString();
    // An open goes through a copy named arch.tmp in the program folder, which must be gone once
    // the text is loaded.
    EXPECT_FALSE(QFile::exists(w.dir.path() + "/arch.tmp"));

    // Day 6 has no capture. Only the label says so: the text of day 5 stays and no dialog appears.
    w.pick(6, 3, 2007);
    w.form.ButtonOpenClick();
    EXPECT_EQ(w.form.Label1->text(), QStringLiteral("No Archive File"));
    EXPECT_EQ(w.form.MemoArch->toPlainText(), text);
    EXPECT_TRUE(w.dialogs.shown.isEmpty());

    // The log of the month from any day.
    w.put("logarch/2007/03-07.LOG", "05-03-07 10:00:00 force ext nr 2345 oos.\r\n");
    w.form.rb_LogFile->setChecked(true);
    w.pick(31, 3, 2007);
    w.form.ButtonOpenClick();
    EXPECT_EQ(w.form.Label1->text(), QStringLiteral("Open File - 03-07.LOG"));
}

TEST(ArchiveWindow, FailedOpenKeepsTheOldText)
{
    ArchiveWindow w;
    w.put("archive/2007/03/05-03-07.CAP", "old day\r\n");
    w.put("archive/2007/03/06-03-07.BAK", "kept\r\n");
    w.put("archive/2007/03/06-03-07.CAP", "locked\r\n");
    w.pick(5, 3, 2007);
    w.form.ButtonOpenClick();
    // The next copy cannot be made: arch.tmp is taken by a folder (and, for
    // a user other than root, the file cannot be read).
    QDir().mkpath(w.dir.path() + "/arch.tmp");
    QFile::setPermissions(w.dir.path() + "/archive/2007/03/06-03-07.CAP", QFile::WriteOwner);
    w.pick(6, 3, 2007);
    w.form.ButtonOpenClick();
    // After the failure the label keeps its in-progress wording and the earlier day's text is
    // untouched. The size is asserted before the list is indexed.
    EXPECT_EQ(w.form.Label1->text(), QStringLiteral("Opening File."));
    EXPECT_EQ(w.form.MemoArch->toPlainText(), QStringLiteral("old day\n"));
    ASSERT_EQ(w.dialogs.shown.size(), 1);
    EXPECT_TRUE(w.dialogs.shown[0].startsWith("error: Cannot open file "));
}

TEST(ArchiveWindow, PickersWalkTheCalendar)
{
    ArchiveWindow w;
    // A day step carries over month and year: 31-12-2006 becomes 1-1-2007. Going down from
    // 1-3-2004 gives 29 February, as 2004 is a leap year.
    w.pick(31, 12, 2006);
    w.form.SpinEditD->stepUp();
    EXPECT_EQ(w.form.pickedDate(), (ArchiveDate{1, 1, 2007}));
    w.pick(1, 3, 2004);
    w.form.SpinEditD->stepDown();
    EXPECT_EQ(w.form.pickedDate(), (ArchiveDate{29, 2, 2004}));
    // 31-12-2099 is the last date the pickers reach, so another step up leaves it unchanged.
    w.pick(31, 12, 2099);
    w.form.SpinEditD->stepUp();
    EXPECT_EQ(w.form.pickedDate(), (ArchiveDate{31, 12, 2099}));
    w.pick(31, 1, 2007);
    // Indexes count from 0, so 3 is April. April has no day 31, so the day drops to 30 instead of
    // running over into May.
    w.form.ComboBoxM->setCurrentIndex(3);
    w.form.ComboBoxMClick();
    EXPECT_EQ(w.form.pickedDate(), (ArchiveDate{30, 4, 2007}));
    // The year step shortens the day in the same way: 2005 has no 29 February, so the date becomes
    // the 28th.
    w.pick(29, 2, 2004);
    w.form.SpinEditY->stepUp();
    EXPECT_EQ(w.form.pickedDate(), (ArchiveDate{28, 2, 2005}));
    EXPECT_EQ(w.form.headerText(),
              QStringLiteral("VEXA PBX Archive for 28 Февруари 2005        Dorv Inc."));

    // Some text is loaded first, so that the empty text after resetToDate shows it was cleared.
    w.form.MemoArch->setBytes("x");
    w.form.resetToDate(QDate(2026, 12, 15));
    EXPECT_EQ(w.form.pickedDate(), (ArchiveDate{15, 12, 2026}));
    EXPECT_EQ(w.form.MemoArch->toPlainText(), QString());
    EXPECT_EQ(w.form.Label1->text(), QStringLiteral("No File Open"));
}

TEST(ArchiveWindow, FindSelectsExactlyAndReports)
{
    ArchiveWindow w;
    w.put("archive/2007/03/05-03-07.CAP", "first\r\n\r\nALM 12 clock\r\nalm 12 again\r\n");
    w.pick(5, 3, 2007);
    w.form.ButtonOpenClick();
    w.form.ButtonFindClick();
    // Without match case the first find stops at line index 2 and the second at "alm 12" on index
    // 3. The third finds nothing more and reports it.
    w.form.FindDialog1->setFindText("ALM 12");
    w.form.FindDialog1Find();
    EXPECT_EQ(w.form.MemoArch->selectedText(), QStringLiteral("ALM 12"));
    EXPECT_EQ(w.form.MemoArch->selectedLines().first, 2);
    w.form.FindDialog1Find();
    EXPECT_EQ(w.form.MemoArch->selectedText(), QStringLiteral("alm 12"));
    EXPECT_EQ(w.form.MemoArch->selectedLines().first, 3);
    w.form.FindDialog1Find();
    EXPECT_EQ(w.dialogs.shown.last(),
              QStringLiteral("error: There are no further occurences of \"ALM 12\" in Archive."));
    // Index 3 is now the first hit because "ALM 12" on index 2 differs in case. It also shows that
    // the search that ran out does not keep a new one from finding earlier text.
    w.form.FindDialog1->setMatchCase(true);
    w.form.FindDialog1->setFindText("alm 12");
    w.form.FindDialog1Find();
    EXPECT_EQ(w.form.MemoArch->selectedLines().first, 3);
}

TEST(ArchiveWindow, FindInTheWholeArchiveOpensTheDayAtTheLine)
{
    ArchiveWindow w;
    w.put("archive/2007/03/04-03-07.CAP", "quiet day\r\n");
    w.put("archive/2007/03/05-03-07.CAP", "a\r\nb\r\n09:12:01 ALM 12 CLOCK SYNC LOST\r\nc\r\n");
    w.put("archive/2007/03/07-03-07.CAP", "alm 12 again 10:00\r\n");
    w.form.ButtonFindAllClick();
    ArchiveFindDialog *d = w.form.FindAllDialog;
    ASSERT_NE(d, nullptr);
    d->EditText->setText("ALM 12");
    d->DateFrom->setDate(QDate(2007, 3, 1));
    d->DateTo->setDate(QDate(2007, 3, 31));
    d->search();
    // 4 March has no match, and 7 March matches although its text is in lower case, so two days
    // give one hit each.
    ASSERT_EQ(d->ListHits->topLevelItemCount(), 2);
    const QTreeWidgetItem *first = d->ListHits->topLevelItem(0);
    EXPECT_EQ(first->text(0), QStringLiteral("05-03-2007"));
    EXPECT_EQ(first->text(1), QStringLiteral("09:12:01"));
    // The list counts lines from 1, unlike selectedLines, which counts from 0.
    EXPECT_EQ(first->text(2), QStringLiteral("3"));
    // The time is picked out of the line's text: here it stands at the end and has no seconds.
    EXPECT_EQ(d->ListHits->topLevelItem(1)->text(1), QStringLiteral("10:00"));
    // Emitting the signal takes the place of a real double click. It has to open the day's file,
    // move the pickers to its date and select the whole line.
    emit d->ListHits->itemDoubleClicked(d->ListHits->topLevelItem(0), 0);
    EXPECT_EQ(w.form.Label1->text(), QStringLiteral("Open File - 05-03-07.CAP"));
    EXPECT_EQ(w.form.pickedDate(), (ArchiveDate{5, 3, 2007}));
    EXPECT_EQ(w.form.MemoArch->selectedText(),
              QStringLiteral("09:12:01 ALM 12 CLOCK SYNC LOST"));
}

TEST(ArchiveWindow, FindInTheWholeArchiveOpensTheLineTheWindowShows)
{
    ArchiveWindow w;
    // Lone CRs and a CR CR LF before the hit; the month's log holds the text
    // too.
    w.put("archive/2007/03/05-03-07.CAP",
          "08:00 start\r\n50%\r100%\rx\r\r\n09:12:01 ALM 12 CLOCK SYNC LOST\r\nc\r\n");
    w.put("logarch/2007/03-07.LOG", "05-03-07 09:00:00 ALM 12 in the log\r\n");
    w.form.ButtonFindAllClick();
    ArchiveFindDialog *d = w.form.FindAllDialog;
    d->EditText->setText("ALM 12");
    d->DateFrom->setDate(QDate(2007, 3, 5));
    d->DateTo->setDate(QDate(2007, 3, 5));
    d->RadioCapture->setChecked(true);
    d->search();
    ASSERT_EQ(d->ListHits->topLevelItemCount(), 1);
    EXPECT_EQ(d->ListHits->topLevelItem(0)->text(2), QStringLiteral("5"));
    // Choosing "Log Files" after the search does not change what the list
    // holds: a double click opens the capture day the line is in.
    d->RadioLog->setChecked(true);
    emit d->ListHits->itemDoubleClicked(d->ListHits->topLevelItem(0), 0);
    EXPECT_EQ(w.form.Label1->text(), QStringLiteral("Open File - 05-03-07.CAP"));
    EXPECT_EQ(w.form.MemoArch->selectedLines().first, 4);
    EXPECT_EQ(w.form.MemoArch->selectedText(), QStringLiteral("09:12:01 ALM 12 CLOCK SYNC LOST"));
}
