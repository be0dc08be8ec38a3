/*
 * Exercises how the terminal view scrolls, holds, passes on keys and selects text, on a real
 * screen filled through a receive path. Bytes go into the path, which puts lines on the screen;
 * the view shows them at its next catch-up, so a test feeds, settles and then looks. Scrolling
 * runs the other way: the view reports it to the path, the path decides whether to hold, and its
 * answer comes back to the view. User input is made of synthetic Qt events sent straight to the
 * widget concerned.
 */
#include "terminal/ui/TerminalView.h"

#include "terminal/core/ReceivePath.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace
{

// A view on a screen fed by a receive path, wired as the window wires them.
struct ViewRig {
    // The path is built on the screen, so the screen must be declared before it. Destruction runs
    // in reverse, so the view goes while the screen it points at still exists.
    TerminalScreen screen;
    ReceivePath path{screen, nullptr};
    TerminalView view;
    int refreshed = 0;

    ViewRig()
    {
        view.setScreen(&screen);
        // Gives the view 20 whole rows, the number the scroll arithmetic in the tests relies on.
        view.resize(640, 20 * view.lineHeight() + 4);
        view.show();
        QObject::connect(&view, &TerminalView::verticalScroll, &path,
                         &ReceivePath::Memo1VericalScroll);
        QObject::connect(&path, &ReceivePath::holdChanged, &view, &TerminalView::setHeld);
        QObject::connect(&view, &TerminalView::refreshed, [this] { ++refreshed; });
        settle();
    }
    // Lets the view catch up as the next frame would, without waiting for it.
    void settle()
    {
        // The first pass delivers what is queued, which may already include the catch-up; it is
        // run by hand only if still pending. The last pass delivers repaints that the catch-up
        // asked for.
        QApplication::processEvents();
        if (view.catchUpPending())
            view.catchUp();
        QApplication::processEvents();
    }
    // Each line arrives as a receive event of its own. Since the last one also ends in CR LF, an
    // empty open line follows it: 200 lines fed give a line count of 201.
    void feedLines(int from, int count)
    {
        for (int i = from; i < from + count; ++i)
            path.SerialPortNG1RxClusterEvent("line " + QByteArray::number(i) + "\r\n");
    }
    void wheel(int steps)
    {
        // Qt counts 120 units for one wheel notch, and a positive value turns towards earlier
        // lines.
        QWheelEvent e(QPointF(50, 50), view.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
        QApplication::sendEvent(view.viewport(), &e);
        settle();
    }
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, QPointF(at), view.viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &e);
    }
    // The row counts from the top visible one. The point lies just inside the cell's left edge, so
    // a selection boundary falls before that column, not after it.
    QPoint cell(int row, int col) const
    {
        return QPoint(view.columnX(col) + 1, row * view.lineHeight() + 2);
    }
    // Samples the bottom right corner of the viewport, which tells the state by colour: black
    // while the view follows the end, white while it is held.
    QColor corner()
    {
        const QImage img = view.viewport()->grab().toImage();
        return img.pixelColor(img.width() - 2, img.height() - 2);
    }
};

} // namespace

TEST(TerminalView, BurstIsOneCatchUpAndTheEndStaysInView)
{
    ViewRig rig;
    const int before = rig.refreshed;
    rig.feedLines(0, 3000);
    EXPECT_EQ(rig.refreshed, before); // nothing painted while the burst runs
    rig.settle();
    EXPECT_EQ(rig.refreshed, before + 1);
    EXPECT_EQ(rig.view.visibleLines(), 20);
    EXPECT_EQ(rig.view.firstVisibleLine(), rig.screen.lineCount() - 20);
    // The maximum is the index of the last line, not of the last full page's top, so a view at the
    // end stands 19 below it.
    EXPECT_EQ(rig.view.scrollMaximum(), rig.screen.lineCount() - 1);
}

TEST(TerminalView, HeldViewKeepsItsPlaceWhenTheHeadIsTrimmed)
{
    ViewRig rig;
    rig.feedLines(0, 500);
    rig.settle();
    rig.view.setHeld(true);
    rig.view.verticalScrollBar()->setValue(100);
    const QByteArray top = rig.screen.line(rig.view.firstVisibleLine());
    rig.screen.removeFirst(20);
    rig.settle();
    EXPECT_EQ(rig.view.firstVisibleLine(), 80);
    EXPECT_EQ(rig.screen.line(rig.view.firstVisibleLine()), top);
}

TEST(TerminalView, ScrollingUpHoldsAndScrollingBackToTheEndReleases)
{
    ViewRig rig;
    rig.feedLines(0, 200);
    rig.settle();
    EXPECT_EQ(rig.corner(), QColor(Qt::black));
    rig.wheel(+3); // away from the end
    EXPECT_TRUE(rig.path.captureView());
    EXPECT_TRUE(rig.view.held());
    EXPECT_EQ(rig.corner(), QColor(Qt::white));

    const int first = rig.view.firstVisibleLine();
    rig.feedLines(200, 50); // kept aside while held
    rig.settle();
    EXPECT_EQ(rig.screen.lineCount(), 201);
    EXPECT_EQ(rig.view.firstVisibleLine(), first);

    // Ten notches down outdo the three up, so the end is surely reached. The 50 lines kept aside
    // then join the 201 on screen.
    rig.wheel(-10); // back to the end: the wheel ends the scroll
    EXPECT_FALSE(rig.path.captureView());
    EXPECT_FALSE(rig.view.held());
    EXPECT_EQ(rig.screen.lineCount(), 251);
    EXPECT_EQ(rig.view.firstVisibleLine(), 251 - 20);
    EXPECT_EQ(rig.corner(), QColor(Qt::black));
}

TEST(TerminalView, ScrollReportsCarryRangePositionAndCode)
{
    ViewRig rig;
    rig.feedLines(0, 100);
    rig.settle();
    QList<QList<int>> reports;
    QObject::connect(&rig.view, &TerminalView::verticalScroll,
                     [&](int max, int pos, int vis, int code) {
                         reports << QList<int>{max, pos, vis, code};
                     });
    rig.view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0], (QList<int>{100, 101 - 20 - 20, 20, TerminalView::PageUp}));
    // Releasing the scroll bar ends the scroll.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(rig.view.verticalScrollBar(), &release);
    rig.settle();
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[1][3], TerminalView::EndScroll);
}

TEST(TerminalView, KeysAreHandedOnAndNeverEditTheScreen)
{
    ViewRig rig;
    rig.path.SerialPortNG1RxClusterEvent("prompt>");
    rig.settle();
    QList<int> keys;
    QObject::connect(&rig.view, &TerminalView::keyPressed, [&](QKeyEvent *e) { keys << e->key(); });
    // Tab would normally move the focus and Backspace would delete in an editor; here both must
    // come out as plain key reports.
    for (int key : {int(Qt::Key_A), int(Qt::Key_Tab), int(Qt::Key_Backspace)}) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_A ? "a" : "");
        QApplication::sendEvent(&rig.view, &e);
    }
    EXPECT_EQ(keys, (QList<int>{Qt::Key_A, Qt::Key_Tab, Qt::Key_Backspace}));
    EXPECT_EQ(rig.screen.lineCount(), 1);
    EXPECT_EQ(rig.screen.line(0), QByteArray("prompt>"));
}

TEST(TerminalView, MouseSelectsTextAcrossLines)
{
    ViewRig rig;
    // The second line has one byte for each Cyrillic letter, so three columns are three bytes. The
    // selection gives them raw as bytes and decoded as text.
    rig.path.SerialPortNG1RxClusterEvent("first line\r\n\xcf\xd0\xc8\xc2\xc5\xd2 x\r\nthird");
    rig.settle();
    ASSERT_EQ(rig.view.firstVisibleLine(), 0);
    // From "line" on the first row to the third character of the second.
    rig.mouse(QEvent::MouseButtonPress, rig.cell(0, 6), Qt::LeftButton);
    rig.mouse(QEvent::MouseMove, rig.cell(1, 3), Qt::LeftButton);
    rig.mouse(QEvent::MouseButtonRelease, rig.cell(1, 3), Qt::NoButton);
    EXPECT_TRUE(rig.view.hasSelection());
    EXPECT_EQ(rig.view.selectedBytes(), QByteArray("line\r\n\xcf\xd0\xc8"));
    EXPECT_EQ(rig.view.selectedText(), QString::fromUtf8("line\r\nПРИ"));

    rig.view.selectAll();
    // The limit of 1000 is far above this short text, so the tail is the whole screen.
    EXPECT_EQ(rig.view.selectedBytes(), rig.screen.tailText(1000));
    rig.view.clearSelection();
    EXPECT_FALSE(rig.view.hasSelection());
    EXPECT_TRUE(rig.view.selectedBytes().isEmpty());
}
