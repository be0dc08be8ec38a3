/*
 * Checks the time kept for each received line and the gutter that shows it. A clock moved by hand
 * makes every time predictable; the receive path records it, and the view fetches it through a
 * callback, for the gutter and for copying with times. Lines are asked for by absolute number,
 * which counts those already removed from the head, so a number keeps naming the same line after a
 * trim.
 */
#include "common/core/Clock.h"
#include "terminal/core/ReceivePath.h"
#include "terminal/ui/TerminalView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

struct GutterRig {
    // The start, 09:30:00.250, is the base of every expected time below. The clock is declared
    // before the path, which is handed its address.
    ManualClock clock{QDateTime(QDate(2007, 3, 5), QTime(9, 30, 0, 250))};
    TerminalScreen screen;
    ReceivePath path{screen, nullptr};
    TerminalView view;
    QMenu menu;
    int keys = 0;

    GutterRig()
    {
        path.setClock(&clock);
        view.setScreen(&screen);
        // The callback reads the path through this rig; the view is declared later than the path
        // and so is destroyed first.
        view.setLineTimes([this](quint64 l) { return path.lineTime(l); });
        view.addTimesActions(&menu);
        view.resize(640, 10 * view.lineHeight() + 4);
        view.show();
        QObject::connect(&view, &TerminalView::keyPressed, [this](QKeyEvent *) { ++keys; });
        QObject::connect(&path, &ReceivePath::holdChanged, &view, &TerminalView::setHeld);
    }
    void settle()
    {
        QApplication::processEvents();
        if (view.catchUpPending())
            view.catchUp();
    }
    void press(Qt::Key k, Qt::KeyboardModifiers m)
    {
        QKeyEvent e(QEvent::KeyPress, k, m);
        QApplication::sendEvent(&view, &e);
    }
    void mouse(QEvent::Type type, QPoint at)
    {
        // Qt's button state is the one after the event, so a release carries no button while a
        // press or move carries the left one.
        QMouseEvent e(type, at, view.viewport()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &e);
    }
};

} // namespace

// Alt+Shift+T switches the gutter and never reaches the exchange; the menu item
// follows. Copy with Times puts each line's time before it, from memory,
// also while the screen is held; the line still open has blanks.
TEST(TimesGutter, TerminalShowsAndCopiesEachLinesTime)
{
    GutterRig rig;
    rig.path.SerialPortNG1RxClusterEvent("first\r\n");
    rig.clock.advanceMs(1500);
    rig.path.SerialPortNG1RxClusterEvent("second\r\nopen");
    rig.settle();
    EXPECT_FALSE(rig.view.timesShown());
    EXPECT_EQ(rig.view.gutterWidth(), 0);
    rig.press(Qt::Key_T, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_TRUE(rig.view.timesShown());
    // The shortcut is used up by the view: had it been reported as a key press, this count would
    // be 1.
    EXPECT_EQ(rig.keys, 0);
    EXPECT_TRUE(rig.menu.findChild<QAction *>("ShowTimes")->isChecked());
    // Twelve characters of time, as in 09:30:00.250, and one space. A line without a time gets 13
    // blanks in the copy, so the texts stay aligned.
    EXPECT_EQ(rig.view.gutterWidth(), 13 * rig.view.charWidth());

    rig.path.CaptureClick(); // held: the lines on screen keep their times
    rig.clock.advanceSecs(5);
    rig.path.SerialPortNG1RxClusterEvent("\r\nheld\r\n");
    rig.settle();
    rig.view.selectAll();
    EXPECT_EQ(rig.view.selectedTextWithTimes(),
              QStringLiteral("09:30:00.250 first\r\n09:30:01.750 second\r\n             open"));
    EXPECT_EQ(rig.view.selectedText(), QStringLiteral("first\r\nsecond\r\nopen"));
    rig.path.CaptureClick();
    rig.settle();
    rig.view.selectAll();
    // A line gets its time with its end, not its start: "open" arrived at 09:30:01.750, but its CR
    // LF came five seconds later, so it reads 09:30:06.750. The empty line after "held" is now the
    // open one and has blanks.
    EXPECT_TRUE(rig.view.selectedTextWithTimes().endsWith(QStringLiteral(
        "09:30:01.750 second\r\n09:30:06.750 open\r\n09:30:06.750 held\r\n             ")))
        << rig.view.selectedTextWithTimes().toStdString();

    rig.press(Qt::Key_T, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_FALSE(rig.view.timesShown());
    EXPECT_FALSE(rig.menu.findChild<QAction *>("ShowTimes")->isChecked());
}

// With the gutter on, a drag selects the characters under the pointer, not
// those a gutter's width to the right.
TEST(TimesGutter, MouseSelectsTheCharactersUnderThePointer)
{
    GutterRig rig;
    rig.path.SerialPortNG1RxClusterEvent("abcdefghijklmnop\r\n");
    rig.view.setTimesShown(true);
    rig.settle();
    const int w = rig.view.charWidth();
    // Text starts after a margin of 2 pixels and the gutter. Pressing in column 2 and letting go
    // in column 5 takes columns 2 to 4, "cde".
    const int x0 = 2 + rig.view.gutterWidth();
    const int y = rig.view.lineHeight() / 2;
    rig.mouse(QEvent::MouseButtonPress, QPoint(x0 + 2 * w + 1, y));
    rig.mouse(QEvent::MouseMove, QPoint(x0 + 5 * w + 1, y));
    rig.mouse(QEvent::MouseButtonRelease, QPoint(x0 + 5 * w + 1, y));
    EXPECT_EQ(rig.view.selectedText(), QStringLiteral("cde"));
    // A selection that covers part of a line still gets that line's time in front.
    EXPECT_EQ(rig.view.selectedTextWithTimes(), QStringLiteral("09:30:00.250 cde"));
}

// The screen's times follow its lines when the head is trimmed and when the
// screen is cleared (a new line limit): every line shows its own time.
TEST(TimesGutter, TimesStayOnTheirLinesWhenTheHeadGoesOrTheScreenIsCleared)
{
    GutterRig rig;
    rig.path.setLineLimit(100);
    for (int i = 0; i < 250; ++i) {
        rig.path.SerialPortNG1RxClusterEvent("line " + QByteArray::number(i) + "\r\n");
        // One millisecond a line makes the time offset equal to the line number, so a time that
        // slipped to a neighbour shows at once.
        rig.clock.advanceMs(1);
    }
    ASSERT_GT(rig.screen.removedLines(), 100u);
    // Stops before the last line, which is open and empty and has neither number text nor time.
    for (int i = 0; i + 1 < rig.screen.lineCount(); ++i) {
        const quint64 abs = rig.screen.removedLines() + quint64(i);
        ASSERT_EQ(rig.screen.line(i), "line " + QByteArray::number(qint64(abs)));
        ASSERT_EQ(rig.path.lineTime(abs), 34200250 + qint32(abs)) << i;
    }
    rig.path.SerialPortNG1RxClusterEvent("half");
    rig.screen.clear();
    rig.clock.advanceSecs(1);
    rig.path.SerialPortNG1RxClusterEvent("after the clear\r\n");
    // The removed count is also the absolute number of the top line, here the first one after the
    // clear. The loop moved the clock 250 ms and the last step 1000 ms, which gives 09:30:01.500.
    EXPECT_EQ(rig.path.lineTime(rig.screen.removedLines()), 34200250 + 250 + 1000);
    rig.view.setTimesShown(true);
    rig.view.selectAll();
    EXPECT_EQ(rig.view.selectedTextWithTimes(),
              QStringLiteral("09:30:01.500 after the clear\r\n             "));
}
