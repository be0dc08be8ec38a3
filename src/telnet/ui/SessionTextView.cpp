#include "telnet/ui/SessionTextView.h"

#include "common/core/Cp1251.h"
#include "telnet/core/SessionView.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace
{

constexpr int Margin = 2;

QFont sessionFont()
{
    // Fixed pitch with Cyrillic letters.
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPixelSize(13);
    if (!QFontInfo(f).fixedPitch())
        f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    return f;
}

// Control bytes the host left in the text show as blanks.
QString displayText(const QByteArray &line)
{
    QString s = DecodeCp1251(line);
    for (QChar &c : s)
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    return s;
}

} // namespace

SessionTextView::SessionTextView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFont(sessionFont());
    const QFontMetrics fm(font());
    lineHeight_ = std::max(1, fm.lineSpacing());
    charWidth_ = std::max(1, fm.horizontalAdvance(QLatin1Char('M')));
    ascent_ = fm.ascent();
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setCursor(Qt::IBeamCursor);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, Qt::black);
    pal.setColor(QPalette::Text, Qt::white);
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);

    catchUpTimer_.setSingleShot(true);
    connect(&catchUpTimer_, &QTimer::timeout, this, &SessionTextView::catchUp);
}

void SessionTextView::setSession(SessionView *session)
{
    if (session_)
        disconnect(session_, nullptr, this, nullptr);
    session_ = session;
    haveSelection_ = false;
    if (session_)
        connect(session_, &SessionView::changed, this, &SessionTextView::sessionChanged);
    catchUp();
}

void SessionTextView::sessionChanged()
{
    if (catchUpTimer_.isActive())
        return;
    const qint64 since = sinceCatchUp_.isValid() ? sinceCatchUp_.elapsed() : FrameMs;
    catchUpTimer_.start(int(std::max<qint64>(0, FrameMs - since)));
}

int SessionTextView::visibleLines() const
{
    return std::max(1, viewport()->height() / lineHeight_);
}

int SessionTextView::firstVisibleLine() const
{
    return verticalScrollBar()->value();
}

void SessionTextView::catchUp()
{
    catchUpTimer_.stop();
    sinceCatchUp_.start();
    updateRange();
    viewport()->update();
    ++refreshes_;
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

void SessionTextView::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), Qt::black);
    if (!session_)
        return;
    p.setFont(font());
    const int first = verticalScrollBar()->value();
    const int last = std::min(session_->lineCount(), first + visibleLines() + 1);
    const quint64 removed = session_->removedLines();
    const Pos from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
    // Only the columns the view shows are laid out: a line may be 64 KiB
    // long, and a frame must not cost the whole of it.
    const int columns = viewport()->width() / charWidth_ + 2;
    for (int i = first; i < last; ++i) {
        const int y = (i - first) * lineHeight_;
        const QString text = displayText(session_->line(i).left(columns));
        p.setPen(Qt::white);
        p.drawText(Margin, y + ascent_, text);
        const quint64 abs = removed + quint64(i);
        if (!haveSelection_ || abs < from.line || abs > to.line)
            continue;
        const int c0 = abs == from.line ? std::min<int>(from.col, text.size()) : 0;
        const int c1 = abs == to.line ? std::min<int>(to.col, text.size()) : text.size();
        const int w = (c1 - c0 + (abs != to.line ? 1 : 0)) * charWidth_;
        if (w <= 0)
            continue;
        const int x0 = Margin + c0 * charWidth_;
        p.fillRect(x0, y, w, lineHeight_, Qt::white);
        p.setPen(Qt::black);
        p.drawText(x0, y + ascent_, text.mid(c0, c1 - c0));
    }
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

SessionTextView::Pos SessionTextView::posAt(const QPoint &pt) const
{
    Pos pos;
    if (!session_ || session_->lineCount() == 0)
        return pos;
    const int i = std::clamp(verticalScrollBar()->value() + std::max(0, pt.y()) / lineHeight_, 0,
                             session_->lineCount() - 1);
    const int col = (pt.x() - Margin + charWidth_ / 2) / charWidth_;
    pos.line = session_->removedLines() + quint64(i);
    pos.col = std::clamp(col, 0, int(session_->line(i).size()));
    return pos;
}

void SessionTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    anchor_ = caret_ = posAt(event->position().toPoint());
    selecting_ = true;
    haveSelection_ = false;
    viewport()->update();
}

void SessionTextView::mouseMoveEvent(QMouseEvent *event)
{
    if (!selecting_)
        return;
    caret_ = posAt(event->position().toPoint());
    haveSelection_ = caret_ != anchor_;
    viewport()->update();
}

void SessionTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (selecting_ && event->button() == Qt::LeftButton) {
        caret_ = posAt(event->position().toPoint());
        haveSelection_ = caret_ != anchor_;
        selecting_ = false;
        viewport()->update();
    }
}

bool SessionTextView::hasSelection() const
{
    return haveSelection_ && session_ && session_->lineCount() > 0;
}

void SessionTextView::selectAll()
{
    if (!session_ || session_->lineCount() == 0)
        return;
    const quint64 removed = session_->removedLines();
    const int last = session_->lineCount() - 1;
    anchor_ = {removed, 0};
    caret_ = {removed + quint64(last), int(session_->line(last).size())};
    haveSelection_ = caret_ != anchor_;
    selecting_ = false;
    viewport()->update();
}

void SessionTextView::clearSelection()
{
    haveSelection_ = false;
    viewport()->update();
}

QByteArray SessionTextView::selectedBytes() const
{
    if (!hasSelection())
        return {};
    Pos from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
    const quint64 removed = session_->removedLines();
    const int lastIndex = session_->lineCount() - 1;
    const quint64 lastAbs = removed + quint64(lastIndex);
    if (to.line < removed || from.line > lastAbs)
        return {};
    // Lines that left the head since the selection was made are gone.
    if (from.line < removed)
        from = {removed, 0};
    if (to.line > lastAbs)
        to = {lastAbs, int(session_->line(lastIndex).size())};
    QByteArray out;
    for (quint64 abs = from.line; abs <= to.line; ++abs) {
        const QByteArray &l = session_->line(int(abs - removed));
        const int c0 = abs == from.line ? std::min<int>(from.col, l.size()) : 0;
        const int c1 = abs == to.line ? std::min<int>(to.col, l.size()) : int(l.size());
        if (abs != from.line)
            out.append("\r\n", 2);
        if (c1 > c0)
            out.append(l.constData() + c0, c1 - c0);
    }
    return out;
}
