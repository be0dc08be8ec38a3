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
    // White on black, the painted view's colours.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
    QScrollBar *sb = verticalScrollBar();
    const int lines = session_ ? session_->lineCount() : 0;
    const quint64 removed = session_ ? session_->removedLines() : 0;
    const int vis = visibleLines();
    adjusting_ = true;
    sb->setRange(0, std::max(0, lines - vis));
    sb->setPageStep(vis);
    sb->setSingleStep(1);
    if (following_) {
        sb->setValue(sb->maximum());
    } else {
        const qint64 wanted = topAbs_ > removed ? qint64(topAbs_ - removed) : 0;
        sb->setValue(int(std::min<qint64>(wanted, sb->maximum())));
    }
    adjusting_ = false;
    topAbs_ = removed + quint64(sb->value());
}

void SessionTextView::scrollContentsBy(int, int)
{
    if (!adjusting_) {
        QScrollBar *sb = verticalScrollBar();
        topAbs_ = (session_ ? session_->removedLines() : 0) + quint64(sb->value());
        following_ = sb->value() >= sb->maximum();
    }
    viewport()->update();
}

void SessionTextView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateRange();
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
