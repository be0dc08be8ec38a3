// The telnet window's text view: it follows the end while the operator has
// it at the bottom, and keeps the same text in view once scrolled up, also
// while the session trims its head.
#include "telnet/ui/SessionTextView.h"

#include "telnet/core/SessionView.h"

#include <QApplication>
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
