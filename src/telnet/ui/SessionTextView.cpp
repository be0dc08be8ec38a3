#include "telnet/ui/SessionTextView.h"

#include "common/core/Cp1251.h"
#include "telnet/core/SessionView.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

SessionTextView::SessionTextView(QWidget *parent) : LinePaintView(parent)
{
    // White on black, the painted view's colours. The arrow keys go to the
    // host, so text past the right edge is reached with the horizontal
    // scroll bar, which shows once a line is wider than the view.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void SessionTextView::setSession(SessionView *session)
{
    if (session_)
        disconnect(session_, nullptr, this, nullptr);
    session_ = session;
    haveSelection_ = false;
    if (session_)
        connect(session_, &SessionView::changed, this, &SessionTextView::scheduleCatchUp);
    catchUp();
}

void SessionTextView::updateRange()
{
    fitVerticalRange(following_);
    int longest = 0;
    for (int i = 0; i < viewLineCount(); ++i)
        longest = std::max(longest, int(session_->line(i).size()));
    setColumnCount(longest);
}

void SessionTextView::scrollContentsBy(int dx, int dy)
{
    // The operator scrolled: the view follows new text again only once
    // back at the end.
    if (!fittingRange())
        following_ = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    LinePaintView::scrollContentsBy(dx, dy);
}

void SessionTextView::keyPressEvent(QKeyEvent *event)
{
    emit keyPressed(event);
    event->accept();
}

bool SessionTextView::focusNextPrevChild(bool)
{
    return false;
}

int SessionTextView::viewLineCount() const
{
    return session_ ? session_->lineCount() : 0;
}

QByteArray SessionTextView::viewLine(int i) const
{
    return session_ ? session_->line(i) : QByteArray();
}

quint64 SessionTextView::viewLineBase() const
{
    return session_ ? session_->removedLines() : 0;
}
