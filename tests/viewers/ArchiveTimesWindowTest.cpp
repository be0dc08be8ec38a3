#include "ScriptedDialogs.h"
#include "common/core/LineTimes.h"
#include "viewers/ui/ArchiveFindDialog.h"
#include "viewers/ui/ArchiveTextView.h"
#include "viewers/ui/TForm2.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace
{

const QDate Day(2007, 3, 5);

struct TimesWindow {
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    TForm2 form{nullptr};
    TimesWindow()
    {
        form.setProgramFolder(dir.path());
        form.setDialogs(&dialogs);
        form.resize(900, 600);
        form.show();
        // A kept copy joined before the day's capture file: only the
        // capture's lines have times, numbered from its own first line.
        put("archive/2007/03/05-03-07.BAK", "copy one\r\ncopy two ALM 12 08:15\r\n");
        put("archive/2007/03/05-03-07.CAP",
            "cap zero\r\ncap one\r\n09:12:01 ALM 12 CLOCK SYNC LOST\r\ncap three\r\n");
        LineTimesWriter w;
        EXPECT_EQ(w.open(LineTimes::path(dir.path(), Day), 0), QString());
        const qint32 ms[] = {36000000, 36000500, 50520123,
                             50583000}; // 10:00, 14:02:00.123, 14:03:03
        EXPECT_EQ(w.append(ms, 4), QString());
    }
    void put(const QString &rel, const QByteArray &bytes)
    {
        const QString path = dir.path() + "/" + rel;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void open()
    {
        form.setPickedDate({5, 3, 2007});
        form.ButtonOpenClick();
    }
};

} // namespace

TEST(ArchiveTimes, GutterAndCopyTakeTheCaptureLinesTimes)
{
    TimesWindow w;
    w.open();
    ASSERT_EQ(w.form.MemoArch->lineCount(), 7);
    EXPECT_EQ(w.form.times().at(1), LineTimes::None); // the copy's lines
    EXPECT_EQ(w.form.times().at(2), 36000000);
    EXPECT_EQ(w.form.times().at(5), 50583000);
    EXPECT_EQ(w.form.times().at(6), LineTimes::None); // the empty last line
    w.form.MemoArch->setTimesShown(true);
    w.form.MemoArch->selectAll();
    EXPECT_EQ(w.form.MemoArch->selectedTextWithTimes(),
              QStringLiteral("             copy one\r\n"
                             "             copy two ALM 12 08:15\r\n"
                             "10:00:00.000 cap zero\r\n"
                             "10:00:00.500 cap one\r\n"
                             "14:02:00.123 09:12:01 ALM 12 CLOCK SYNC LOST\r\n"
                             "14:03:03.000 cap three\r\n"
                             "             "));
}

// Go to Time: the first line at or after the time; wrong input, a time past
// the last line and a day without a record each say so.
TEST(ArchiveTimes, GoToTimeSelectsTheFirstLineAtOrAfter)
{
    TimesWindow w;
    w.open();
    const struct {
        const char *typed;
        int line;
    } cases[] = {{"14:03", 5}, {"10", 2}, {" 10:00:00.001 ", 3}, {"14:02:00.123", 4}, {"0", 2}};
    for (const auto &c : cases) {
        w.form.goToTime(QString::fromLatin1(c.typed));
        EXPECT_EQ(w.form.MemoArch->selectedLines().first, c.line) << c.typed;
    }
    EXPECT_TRUE(w.dialogs.shown.isEmpty());
    // The menu item (Ctrl+G) asks for the time; Cancel leaves the selection.
    w.dialogs.inputAnswers << QStringLiteral("14:02") << QString();
    w.form.GoToTime1->trigger();
    EXPECT_EQ(w.form.MemoArch->selectedLines().first, 4);
    w.form.GoToTime1->trigger();
    EXPECT_EQ(w.form.MemoArch->selectedLines().first, 4);
    EXPECT_EQ(w.form.GoToTime1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
    w.dialogs.shown.clear();
    w.form.goToTime("14:60");
    w.form.goToTime("14:03:04");
    ASSERT_EQ(w.dialogs.shown.size(), 2);
    EXPECT_EQ(w.dialogs.shown[0], QStringLiteral("error: '14:60' is not a time of day."));
    EXPECT_EQ(w.dialogs.shown[1],
              QStringLiteral("information: No line arrived at or after 14:03:04.000."));
    QFile::remove(LineTimes::path(w.dir.path(), Day));
    w.open();
    w.form.goToTime("10:00");
    EXPECT_EQ(w.dialogs.shown.last(),
              QStringLiteral("information: The lines of this file have no times."));
}

// The archive-wide find lists a captured hit with its recorded time; a hit
// in a line without one keeps the time its text holds.
TEST(ArchiveTimes, FindListsTheRecordedTimes)
{
    TimesWindow w;
    w.form.ButtonFindAllClick();
    ArchiveFindDialog *d = w.form.FindAllDialog;
    d->EditText->setText("ALM 12");
    d->DateFrom->setDate(Day);
    d->DateTo->setDate(Day);
    d->search();
    ASSERT_EQ(d->ListHits->topLevelItemCount(), 2);
    EXPECT_EQ(d->ListHits->topLevelItem(0)->text(1), QStringLiteral("08:15"));
    EXPECT_EQ(d->ListHits->topLevelItem(1)->text(1), QStringLiteral("14:02:00.123"));
    EXPECT_EQ(d->ListHits->topLevelItem(1)->text(2), QStringLiteral("5"));
}

// Far from the origin (line 10,000, column 100, scrolled both ways) with the
// gutter on, a drag still selects the characters under the pointer.
TEST(ArchiveTimes, GutterKeepsTheGridFarFromTheOrigin)
{
    QByteArray text;
    for (int i = 0; i < 12000; ++i)
        text += QByteArray(100, '.') + "L" + QByteArray::number(i).rightJustified(5, '0') +
                QByteArray(40, '-') + "\r\n";
    ArchiveTextView view;
    view.resize(700, 400);
    view.show();
    view.setBytes(text);
    view.setLineTimes([](quint64 line) { return qint32(line); });
    view.setTimesShown(true);
    view.selectLine(10000); // brings it into sight
    view.horizontalScrollBar()->setValue(60);
    const int h = view.horizontalScrollBar()->value();
    ASSERT_EQ(h, 60);
    const int first = view.firstVisibleLine();
    const int y = (10000 - first) * view.lineHeight() + view.lineHeight() / 2;
    const int x0 = 2 + view.gutterWidth();
    auto mouse = [&](QEvent::Type type, int col) {
        const QPoint at(x0 + col * view.charWidth() + 1, y);
        QMouseEvent e(type, at, view.viewport()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &e);
    };
    mouse(QEvent::MouseButtonPress, 100 - h);
    mouse(QEvent::MouseMove, 106 - h);
    mouse(QEvent::MouseButtonRelease, 106 - h);
    EXPECT_EQ(view.selectedText(), QStringLiteral("L10000"));
    EXPECT_EQ(view.selectedTextWithTimes(), QStringLiteral("00:00:10.000 L10000"));
}
