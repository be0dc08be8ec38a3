// The telnet window's text view: it follows the end while the operator has
// it at the bottom, and keeps the same text in view once scrolled up, also
// while the session trims its head.
#include "telnet/ui/SessionTextView.h"

#include "telnet/core/SessionView.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace
{

struct SessionRig {
    SessionView session;
    SessionTextView view;

    SessionRig()
    {
        view.setSession(&session);
        view.resize(640, 20 * view.lineHeight() + 4);
        view.show();
        settle();
    }
    // Lets the view catch up as the next frame would, without waiting for it.
    void settle()
    {
        QApplication::processEvents();
        if (view.catchUpPending())
            view.catchUp();
        QApplication::processEvents();
    }
    void feedLines(int from, int count)
    {
        QByteArray bytes;
        for (int i = from; i < from + count; ++i)
            bytes += "line " + QByteArray::number(i) + "\n";
        session.showReceived(bytes);
        settle();
    }
    QByteArray topText() const { return session.line(view.firstVisibleLine()); }
};

} // namespace

TEST(SessionTextView, FollowsTheEndUntilScrolledUpAndKeepsItsPlaceWhileTheHeadIsTrimmed)
{
    SessionRig rig;
    rig.feedLines(0, 5000);
    const int vis = rig.view.visibleLines();
    EXPECT_EQ(rig.view.firstVisibleLine(), rig.session.lineCount() - vis);

    rig.view.verticalScrollBar()->setValue(3000);
    const QByteArray top = rig.topText();
    ASSERT_TRUE(top.startsWith("line ")) << top.toStdString();
    rig.feedLines(5000, 100);
    EXPECT_EQ(rig.topText(), top); // scrolled up: stays

    // Enough to trim the head once: the same text stays at the top.
    rig.feedLines(5100, SessionView::MaxLines - 5000);
    ASSERT_GE(rig.session.removedLines(), quint64(SessionView::TrimStep));
    EXPECT_EQ(rig.view.firstVisibleLine(), 3000 - int(rig.session.removedLines()));
    EXPECT_EQ(rig.topText(), top);

    // Back at the end: it follows again.
    rig.view.verticalScrollBar()->setValue(rig.view.verticalScrollBar()->maximum());
    rig.feedLines(100000, 50);
    EXPECT_EQ(rig.view.firstVisibleLine(), rig.session.lineCount() - vis);
}

TEST(SessionTextView, TextPastTheRightEdgeIsReachedWithTheHorizontalScrollBar)
{
    SessionRig rig;
    QScrollBar *h = rig.view.horizontalScrollBar();
    rig.session.clear();
    rig.session.showReceived("short\n");
    rig.settle();
    EXPECT_FALSE(h->isVisible()); // nothing past the edge: no bar
    // 300 columns whose only glyph is the X in the last one.
    rig.session.showReceived(QByteArray(299, ' ') + "X\n");
    rig.settle();
    ASSERT_TRUE(h->isVisible());
    const int row = 1 - rig.view.firstVisibleLine();
    const auto glyphPixels = [&] {
        const QImage img = rig.view.viewport()->grab().toImage();
        int n = 0;
        for (int y = row * rig.view.lineHeight(); y < (row + 1) * rig.view.lineHeight(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixelColor(x, y) != QColor(Qt::black);
        return n;
    };
    EXPECT_EQ(glyphPixels(), 0);
    h->setValue(h->maximum());
    rig.settle();
    EXPECT_GT(glyphPixels(), 0);
    // The arrow keys still go to the host, not to the bar.
    int keys = 0;
    QObject::connect(&rig.view, &SessionTextView::keyPressed, [&] { ++keys; });
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(&rig.view, &left);
    EXPECT_EQ(keys, 1);
    EXPECT_EQ(h->value(), h->maximum());
}
