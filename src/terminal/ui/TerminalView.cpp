#include "terminal/ui/TerminalView.h"

#include "common/core/Cp1251.h"
#include "terminal/core/TerminalScreen.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

namespace
{

constexpr int Margin = 2;

QFont terminalFont()
{
    // A fixed-pitch face that carries Cyrillic, as the exchange's text needs.
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPixelSize(13);
    if (!QFontInfo(f).fixedPitch())
        f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    return f;
}

// Control bytes kept on the screen show as blanks so columns stay aligned.
QString displayText(const QByteArray &line)
{
    QString s = DecodeCp1251(line);
    for (QChar &c : s)
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    return s;
}

} // namespace

TerminalView::TerminalView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFont(terminalFont());
    const QFontMetrics fm(font());
    lineHeight_ = std::max(1, fm.lineSpacing());
    charWidth_ = std::max(1, fm.horizontalAdvance(QLatin1Char('M')));
    ascent_ = fm.ascent();

    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setCursor(Qt::IBeamCursor);
    applyColours();

    catchUpTimer_.setSingleShot(true);
    catchUpTimer_.setInterval(0);
    connect(&catchUpTimer_, &QTimer::timeout, this, &TerminalView::catchUp);

    QScrollBar *sb = verticalScrollBar();
    sb->installEventFilter(this);
    connect(sb, &QAbstractSlider::actionTriggered, this, [this](int action) {
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            reportScroll(LineUp);
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            reportScroll(LineDown);
            break;
        case QAbstractSlider::SliderPageStepSub:
            reportScroll(PageUp);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            reportScroll(PageDown);
            break;
        case QAbstractSlider::SliderToMinimum:
            reportScroll(Top);
            break;
        case QAbstractSlider::SliderToMaximum:
            reportScroll(Bottom);
            break;
        case QAbstractSlider::SliderMove:
            reportScroll(ThumbTrack);
            break;
        default:
            break;
        }
    });
}

TerminalView::~TerminalView() = default;

void TerminalView::setScreen(TerminalScreen *screen)
{
    if (screen_)
        disconnect(screen_, nullptr, this, nullptr);
    screen_ = screen;
    haveSelection_ = false;
    if (screen_)
        connect(screen_, &TerminalScreen::changed, this, &TerminalView::screenChanged);
    catchUp();
}

// A flood must not turn into a repaint per read: the view catches up at
// once after a quiet spell (a typed key's echo shows without delay), and at
// most once per frame while data keeps coming.
void TerminalView::screenChanged()
{
    if (catchUpTimer_.isActive())
        return;
    const qint64 since = sinceCatchUp_.isValid() ? sinceCatchUp_.elapsed() : FrameMs;
    catchUpTimer_.start(int(std::max<qint64>(0, FrameMs - since)));
}

int TerminalView::visibleLines() const
{
    return std::max(1, viewport()->height() / lineHeight_);
}

int TerminalView::firstVisibleLine() const
{
    return verticalScrollBar()->value();
}

int TerminalView::scrollMaximum() const
{
    return verticalScrollBar()->maximum() + visibleLines() - 1;
}

void TerminalView::catchUp()
{
    catchUpTimer_.stop();
    sinceCatchUp_.start();
    updateRange();
    viewport()->update();
    ++refreshes_;
    emit refreshed();
}

void TerminalView::updateRange()
{
    QScrollBar *sb = verticalScrollBar();
    const int lines = screen_ ? screen_->lineCount() : 0;
    const quint64 removed = screen_ ? screen_->removedLines() : 0;
    const int vis = visibleLines();
    adjusting_ = true;
    sb->setRange(0, std::max(0, lines - vis));
    sb->setPageStep(vis);
    sb->setSingleStep(1);
    if (!held_) {
        sb->setValue(sb->maximum());
    } else {
        // Keep the same text in view when lines left the head.
        const qint64 wanted = topAbs_ > removed ? qint64(topAbs_ - removed) : 0;
        sb->setValue(int(std::min<qint64>(wanted, sb->maximum())));
    }
    adjusting_ = false;
    topAbs_ = removed + quint64(sb->value());
}

void TerminalView::scrollContentsBy(int, int)
{
    if (!adjusting_)
        topAbs_ = (screen_ ? screen_->removedLines() : 0) + quint64(verticalScrollBar()->value());
    viewport()->update();
}

void TerminalView::scrollToEnd()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TerminalView::setHeld(bool held)
{
    if (held_ == held)
        return;
    held_ = held;
    applyColours();
    if (!held_)
        catchUp();
    viewport()->update();
}

void TerminalView::applyColours()
{
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, held_ ? Qt::white : Qt::black);
    pal.setColor(QPalette::Text, held_ ? Qt::black : Qt::white);
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
}

void TerminalView::reportScroll(int code)
{
    emit verticalScroll(scrollMaximum(), verticalScrollBar()->sliderPosition(), visibleLines(),
                        code);
}

void TerminalView::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    const QColor bg = held_ ? Qt::white : Qt::black;
    const QColor fg = held_ ? Qt::black : Qt::white;
    p.fillRect(viewport()->rect(), bg);
    if (!screen_)
        return;
    p.setFont(font());
    const int first = verticalScrollBar()->value();
    const int last = std::min(screen_->lineCount(), first + visibleLines() + 1);
    const quint64 removed = screen_->removedLines();
    Pos from, to;
    if (haveSelection_)
        selectionRange(from, to);
    for (int i = first; i < last; ++i) {
        const int y = (i - first) * lineHeight_;
        const QString text = displayText(screen_->line(i));
        p.setPen(fg);
        p.drawText(Margin, y + ascent_, text);
        if (!haveSelection_)
            continue;
        const quint64 abs = removed + quint64(i);
        if (abs < from.line || abs > to.line)
            continue;
        const int c0 = abs == from.line ? std::min<int>(from.col, text.size()) : 0;
        int c1 = abs == to.line ? std::min<int>(to.col, text.size()) : text.size();
        const bool wholeEnd = abs != to.line; // the line end is selected too
        const int x0 = Margin + c0 * charWidth_;
        const int w = (c1 - c0 + (wholeEnd ? 1 : 0)) * charWidth_;
        if (w <= 0)
            continue;
        p.fillRect(x0, y, w, lineHeight_, fg);
        p.setPen(bg);
        p.drawText(x0, y + ascent_, text.mid(c0, c1 - c0));
    }
}

void TerminalView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateRange();
}

void TerminalView::keyPressEvent(QKeyEvent *event)
{
    // Keys go to the exchange; its echo is what the screen shows.
    emit keyPressed(event);
    event->accept();
}

bool TerminalView::focusNextPrevChild(bool)
{
    return false; // Tab is a key for the exchange, not a focus move
}

TerminalView::Pos TerminalView::posAt(const QPoint &pt) const
{
    Pos pos;
    if (!screen_)
        return pos;
    const int lines = screen_->lineCount();
    int i = verticalScrollBar()->value() + std::max(0, pt.y()) / lineHeight_;
    i = std::clamp(i, 0, lines - 1);
    const int len = int(screen_->line(i).size());
    const int col = (pt.x() - Margin + charWidth_ / 2) / charWidth_;
    pos.line = screen_->removedLines() + quint64(i);
    pos.col = std::clamp(col, 0, len);
    return pos;
}

void TerminalView::selectionRange(Pos &from, Pos &to) const
{
    from = std::min(anchor_, caret_);
    to = std::max(anchor_, caret_);
}

void TerminalView::mousePressEvent(QMouseEvent *event)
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

void TerminalView::mouseMoveEvent(QMouseEvent *event)
{
    if (!selecting_)
        return;
    caret_ = posAt(event->position().toPoint());
    haveSelection_ = !(caret_ == anchor_);
    viewport()->update();
}

void TerminalView::mouseReleaseEvent(QMouseEvent *event)
{
    if (selecting_ && event->button() == Qt::LeftButton) {
        caret_ = posAt(event->position().toPoint());
        haveSelection_ = !(caret_ == anchor_);
        selecting_ = false;
        viewport()->update();
    }
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent *event)
{
    mousePressEvent(event);
}

void TerminalView::wheelEvent(QWheelEvent *event)
{
    QAbstractScrollArea::wheelEvent(event);
    reportScroll(EndScroll);
}

bool TerminalView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == verticalScrollBar() && event->type() == QEvent::MouseButtonRelease) {
        // Reported once the scroll bar has taken the release.
        QMetaObject::invokeMethod(
            this, [this] { reportScroll(EndScroll); }, Qt::QueuedConnection);
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

bool TerminalView::hasSelection() const
{
    return haveSelection_ && screen_;
}

void TerminalView::selectAll()
{
    if (!screen_)
        return;
    const quint64 removed = screen_->removedLines();
    anchor_ = {removed, 0};
    const int last = screen_->currentLine();
    caret_ = {removed + quint64(last), int(screen_->line(last).size())};
    haveSelection_ = true;
    selecting_ = false;
    viewport()->update();
}

void TerminalView::selectRange(int fromLine, int fromCol, int toLine, int toCol)
{
    if (!screen_ || screen_->lineCount() == 0)
        return;
    const int last = screen_->currentLine();
    fromLine = std::clamp(fromLine, 0, last);
    toLine = std::clamp(toLine, fromLine, last);
    const quint64 removed = screen_->removedLines();
    anchor_ = {removed + quint64(fromLine), std::max(0, fromCol)};
    caret_ = {removed + quint64(toLine), std::max(0, toCol)};
    haveSelection_ = !(anchor_ == caret_);
    selecting_ = false;
    catchUp();
    QScrollBar *sb = verticalScrollBar();
    const int first = sb->value();
    const int vis = visibleLines();
    if (fromLine < first || fromLine >= first + vis)
        sb->setValue(std::clamp(fromLine - vis / 2, 0, sb->maximum()));
    viewport()->update();
}

void TerminalView::clearSelection()
{
    haveSelection_ = false;
    viewport()->update();
}

QByteArray TerminalView::selectedBytes() const
{
    if (!hasSelection())
        return {};
    Pos from, to;
    selectionRange(from, to);
    const quint64 removed = screen_->removedLines();
    const quint64 lastAbs = removed + quint64(screen_->currentLine());
    if (to.line < removed || from.line > lastAbs)
        return {};
    // Lines that have left the head since the selection was made are gone.
    if (from.line < removed)
        from = {removed, 0};
    if (to.line > lastAbs)
        to = {lastAbs, int(screen_->line(screen_->currentLine()).size())};
    QByteArray out;
    for (quint64 abs = from.line; abs <= to.line; ++abs) {
        const QByteArray &l = screen_->line(int(abs - removed));
        const int c0 = abs == from.line ? std::min<int>(from.col, l.size()) : 0;
        const int c1 = abs == to.line ? std::min<int>(to.col, l.size()) : int(l.size());
        if (abs != from.line)
            out.append("\r\n", 2);
        if (c1 > c0)
            out.append(l.constData() + c0, c1 - c0);
    }
    return out;
}

QString TerminalView::selectedText() const
{
    return DecodeCp1251(selectedBytes());
}
