/*
 * Paints a scrolling view of single-byte text lines on a grid of whole-pixel columns, with mouse
 * selection, copying and an optional gutter of arrival times. Lines come through viewLineCount,
 * viewLine and viewLineBase; the base plus a line's index is its absolute number, and the
 * selection, the top line, the times and the bands are all kept or asked by that number, so they
 * stay on the same text when lines leave the head. Scroll bar values are indexes from the base.
 * New data goes through scheduleCatchUp, which gathers many calls into one catchUp per frame.
 */
#include "common/ui/LinePaintView.h"

#include "common/core/Cp1251.h"
#include "common/core/LineTimes.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace
{
// Pixels left free at both sides; columnX and columnsInView must both count them.
constexpr int Margin = 2;
// "HH:MM:SS.mmm" and a blank column before the text.
constexpr int GutterColumns = 13;
// Takes the place of a missing time in copied text, so that the line texts stay aligned.
const QByteArray NoTime(GutterColumns, ' ');
} // namespace

// The grid multiplies one character width by the column number, so a proportional face would break
// it; when the system resolves the wanted face to one, its own fixed font is taken.
QFont LinePaintView::fixedFont()
{
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPixelSize(13);
    if (!QFontInfo(f).fixedPitch())
        f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    return f;
}

LinePaintView::LinePaintView(QWidget *parent) : QAbstractScrollArea(parent)
{
    // One grid for all that is painted, hit, selected and highlighted: a
    // column is a whole number of pixels, and the face's own advance (7.69
    // px for the 13-px face) is widened to it by letter spacing, so the
    // glyphs are drawn on the very columns that the mouse and the
    // selection count.
    QFont f = fixedFont();
    const qreal advance = QFontMetricsF(f).horizontalAdvance(QLatin1Char('M'));
    // The 1/64 px forgives rounding in the measured advance: 7.69 gives 8, and 8.01 still gives 8
    // instead of 9. The width is at least 1 because columns are found by dividing by it.
    charWidth_ = std::max(1, int(std::ceil(advance - 1.0 / 64)));
    if (advance > 0 && advance != charWidth_)
        f.setLetterSpacing(QFont::AbsoluteSpacing, charWidth_ - advance);
    setFont(f);
    const QFontMetrics fm(font());
    lineHeight_ = std::max(1, fm.lineSpacing());
    ascent_ = fm.ascent();
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    catchUpTimer_.setSingleShot(true);
    connect(&catchUpTimer_, &QTimer::timeout, this, &LinePaintView::catchUp);
    setColours(Qt::black, Qt::white);
}

LinePaintView::~LinePaintView() = default;

QString LinePaintView::viewLineText(const QByteArray &line) const
{
    QString s = DecodeCp1251(line);
    // Control characters are replaced one for one, so the text keeps its length and later columns
    // do not move.
    for (QChar &c : s)
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    return s;
}

void LinePaintView::setColours(const QColor &background, const QColor &text)
{
    background_ = background;
    text_ = text;
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, background);
    pal.setColor(QPalette::Text, text);
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->update();
}

// Zero unless times are both wanted and available. Painting, hit testing and the horizontal range
// all take the text's left edge from here, so a change of either condition calls for updateRange.
int LinePaintView::gutterWidth() const
{
    return timesShown_ && times_ ? GutterColumns * charWidth_ : 0;
}

int LinePaintView::columnX(int column) const
{
    return Margin + gutterWidth() + column * charWidth_;
}

// Counts whole columns only, and at least one even when the gutter leaves no room.
int LinePaintView::columnsInView() const
{
    return std::max(1, (viewport()->width() - 2 * Margin - gutterWidth()) / charWidth_);
}

void LinePaintView::setLineTimes(LineTime times)
{
    times_ = std::move(times);
    updateRange();
    viewport()->update();
}

void LinePaintView::setTimesShown(bool on)
{
    if (on == timesShown_)
        return;
    // Must be set before setChecked: that emits toggled, which calls this method again, and the
    // test above then ends the round.
    timesShown_ = on;
    if (showTimes_)
        showTimes_->setChecked(on);
    updateRange();
    viewport()->update();
    emit timesShownChanged(on);
}

bool LinePaintView::timesKey(QKeyEvent *event)
{
    if (event->keyCombination() != TimesKey)
        return false;
    setTimesShown(!timesShown_);
    return true;
}

void LinePaintView::addTimesActions(QMenu *menu)
{
    // The two members point to the actions of the menu given last; setTimesShown keeps the check
    // mark in step through showTimes_.
    menu->addSeparator();
    showTimes_ = menu->addAction(QStringLiteral("Show Times"));
    showTimes_->setObjectName(QStringLiteral("ShowTimes"));
    showTimes_->setCheckable(true);
    showTimes_->setChecked(timesShown_);
    showTimes_->setShortcut(QKeySequence(TimesKey));
    showTimes_->setShortcutContext(Qt::WidgetShortcut); // the view's own key handles it
    copyWithTimes_ = menu->addAction(QStringLiteral("Copy with Times"));
    copyWithTimes_->setObjectName(QStringLiteral("CopyWithTimes"));
    connect(showTimes_, &QAction::toggled, this, &LinePaintView::setTimesShown);
    connect(copyWithTimes_, &QAction::triggered, this,
            [this] { QApplication::clipboard()->setText(selectedTextWithTimes()); });
    // Selection and times change while the menu is closed, so what can be chosen is settled each
    // time it opens.
    connect(menu, &QMenu::aboutToShow, this, [this] {
        copyWithTimes_->setEnabled(hasSelection() && bool(times_));
        showTimes_->setEnabled(bool(times_));
    });
}

QString LinePaintView::copyText(const QByteArray &bytes) const
{
    return DecodeCp1251(bytes);
}

QString LinePaintView::selectedTextWithTimes() const
{
    return copyText(selectionBytes(true));
}

void LinePaintView::setColumnCount(int columns)
{
    QScrollBar *h = horizontalScrollBar();
    const int inView = columnsInView();
    // One column more than the longest line can be scrolled to, which leaves room for the cell
    // that marks a selected line end: 100 columns with 80 in view give a maximum of 21.
    h->setRange(0, std::max(0, columns + 1 - inView));
    h->setPageStep(inView);
    h->setSingleStep(1);
}

int LinePaintView::visibleLines() const
{
    return std::max(1, viewport()->height() / lineHeight_);
}

int LinePaintView::firstVisibleLine() const
{
    return verticalScrollBar()->value();
}

void LinePaintView::scrollContentsBy(int, int)
{
    // While fitVerticalRange changes the range, the bar may clamp its value and call this; topAbs_
    // must then keep the old top line, from which the new value is computed.
    if (!fitting_)
        topAbs_ = viewLineBase() + quint64(verticalScrollBar()->value());
    viewport()->update();
}

void LinePaintView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateRange();
}

// Refits the scroll bar after the lines or the height changed. With followEnd the view goes to the
// last line; otherwise the top line stays: with topAbs_ 500 and a base moved from 400 to 450, the
// value goes from 100 to 50. If the top line itself has left the head, the view starts at the
// oldest line.
void LinePaintView::fitVerticalRange(bool followEnd)
{
    QScrollBar *sb = verticalScrollBar();
    const quint64 removed = viewLineBase();
    const int vis = visibleLines();
    fitting_ = true;
    sb->setRange(0, std::max(0, viewLineCount() - vis));
    sb->setPageStep(vis);
    sb->setSingleStep(1);
    if (followEnd) {
        sb->setValue(sb->maximum());
    } else {
        // Keep the same text in view when lines left the head.
        const qint64 wanted = topAbs_ > removed ? qint64(topAbs_ - removed) : 0;
        sb->setValue(int(std::min<qint64>(wanted, sb->maximum())));
    }
    fitting_ = false;
    topAbs_ = removed + quint64(sb->value());
}

void LinePaintView::setLineBand(LineBand band)
{
    band_ = std::move(band);
    viewport()->update();
}

void LinePaintView::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    const QColor bg = background_, fg = text_;
    p.fillRect(viewport()->rect(), bg);
    const int count = viewLineCount();
    if (count == 0)
        return;
    p.setFont(font());
    const int first = verticalScrollBar()->value();
    // One line beyond the whole ones covers the strip cut off at the bottom edge.
    const int last = std::min(count, first + visibleLines() + 1);
    const quint64 base = viewLineBase();
    // Only the columns in view are decoded and laid out: a line may be tens
    // of kilobytes long, and a frame must not cost the whole of it.
    const int h = horizontalScrollBar()->value();
    // columnsInView rounds down, so the extra columns fill the part column at the right edge.
    const int columns = columnsInView() + 2;
    Pos from, to;
    if (haveSelection_)
        selectionRange(from, to);
    for (int i = first; i < last; ++i) {
        const int y = (i - first) * lineHeight_;
        const QByteArray full = viewLine(i);
        const int len = int(full.size());
        const QString text = h < len ? viewLineText(full.mid(h, columns)) : QString();
        const QColor band = band_ ? band_(base + quint64(i), full) : QColor();
        if (band.isValid())
            p.fillRect(0, y, viewport()->width(), lineHeight_, band);
        if (gutterWidth() > 0) {
            // A gutter width above zero implies that times_ is set, so the call needs no test of
            // its own.
            const qint32 ms = times_(base + quint64(i));
            if (ms >= 0) {
                p.setPen(band.isValid() ? QColor(Qt::black) : QColor(Qt::gray));
                p.drawText(Margin, y + ascent_, LineTimes::text(ms));
            }
        }
        p.setPen(band.isValid() ? QColor(Qt::black) : fg);
        p.drawText(columnX(0), y + ascent_, text);
        if (!haveSelection_)
            continue;
        const quint64 abs = base + quint64(i);
        if (abs < from.line || abs > to.line)
            continue;
        // Selection columns may lie beyond the line's end (setSelection does not limit them), so
        // they are cut to its length here.
        const int c0 = abs == from.line ? std::min(from.col, len) : 0;
        const int c1 = abs == to.line ? std::min(to.col, len) : len;
        const bool wholeEnd = abs != to.line; // the line end is selected too
        const int v0 = std::max(0, c0 - h);
        // The selected line end shows as one extra cell. In a 5-character line selected from
        // column 2 on into the next line, with h at 0, v0 is 2 and v1 is 6: three characters and
        // the end.
        const int v1 = std::min(columns, c1 - h + (wholeEnd ? 1 : 0));
        if (v1 <= v0)
            continue;
        p.fillRect(columnX(v0), y, (v1 - v0) * charWidth_, lineHeight_, fg);
        // The highlight may reach past the text, but the slice drawn again in the background
        // colour may not, so it has limits of its own.
        const int t0 = std::clamp(c0 - h, 0, int(text.size()));
        const int t1 = std::clamp(c1 - h, 0, int(text.size()));
        p.setPen(bg);
        p.drawText(columnX(t0), y + ascent_, text.mid(t0, t1 - t0));
    }
}

// Points above the view count as its first visible line and points below the text as the last
// line. An empty view gives a default position.
LinePaintView::Pos LinePaintView::posAt(const QPoint &pt) const
{
    Pos pos;
    const int lines = viewLineCount();
    if (lines == 0)
        return pos;
    int i = verticalScrollBar()->value() + std::max(0, pt.y()) / lineHeight_;
    i = std::clamp(i, 0, lines - 1);
    const int len = int(viewLine(i).size());
    // The column boundary nearest to the point: a press on the right half
    // of a character lands after it.
    const int col = horizontalScrollBar()->value() +
                    int(std::floor(double(pt.x() - columnX(0) + charWidth_ / 2) / charWidth_));
    pos.line = viewLineBase() + quint64(i);
    pos.col = std::clamp(col, 0, len);
    return pos;
}

// A drag upwards or to the left leaves the caret before the anchor; users of the range need it in
// text order.
void LinePaintView::selectionRange(Pos &from, Pos &to) const
{
    from = std::min(anchor_, caret_);
    to = std::max(anchor_, caret_);
}

void LinePaintView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Anchor and caret start together, so a click without a drag selects nothing.
    anchor_ = caret_ = posAt(event->position().toPoint());
    selecting_ = true;
    haveSelection_ = false;
    viewport()->update();
}

void LinePaintView::mouseMoveEvent(QMouseEvent *event)
{
    if (!selecting_)
        return;
    caret_ = posAt(event->position().toPoint());
    // Dragging back onto the anchor leaves no selection.
    haveSelection_ = !(caret_ == anchor_);
    viewport()->update();
}

void LinePaintView::mouseReleaseEvent(QMouseEvent *event)
{
    if (selecting_ && event->button() == Qt::LeftButton) {
        caret_ = posAt(event->position().toPoint());
        haveSelection_ = !(caret_ == anchor_);
        selecting_ = false;
        viewport()->update();
    }
}

void LinePaintView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click begins a new drag like the first.
    mousePressEvent(event);
}

bool LinePaintView::hasSelection() const
{
    // The flag can outlast the lines, so an emptied view is tested for as well.
    return haveSelection_ && viewLineCount() > 0;
}

void LinePaintView::selectAll()
{
    const int count = viewLineCount();
    if (count == 0)
        return;
    const quint64 base = viewLineBase();
    anchor_ = {base, 0};
    caret_ = {base + quint64(count - 1), int(viewLine(count - 1).size())};
    // A view of one empty line has nothing to select, so start and end coincide.
    haveSelection_ = !(caret_ == anchor_);
    selecting_ = false;
    viewport()->update();
}

void LinePaintView::clearSelection()
{
    haveSelection_ = false;
    viewport()->update();
}

// Lines are indexes from the current base. toLine is held at or after fromLine: in a view of 10
// lines, 12 and 3 both become 9. Columns are only kept from going negative; painting and copying
// cut them to the line length.
void LinePaintView::setSelection(int fromLine, int fromCol, int toLine, int toCol)
{
    const int count = viewLineCount();
    if (count == 0)
        return;
    const int last = count - 1;
    fromLine = std::clamp(fromLine, 0, last);
    toLine = std::clamp(toLine, fromLine, last);
    const quint64 base = viewLineBase();
    anchor_ = {base + quint64(fromLine), std::max(0, fromCol)};
    caret_ = {base + quint64(toLine), std::max(0, toCol)};
    haveSelection_ = !(anchor_ == caret_);
    selecting_ = false;
    viewport()->update();
}

void LinePaintView::bringLineIntoSight(int line)
{
    QScrollBar *sb = verticalScrollBar();
    const int first = sb->value();
    const int vis = visibleLines();
    if (line < first || line >= first + vis)
        sb->setValue(std::clamp(line - vis / 2, 0, sb->maximum()));
    viewport()->update();
}

// Collects the selected bytes, with CR LF between lines and none after the last. With times, each
// line gets its time in front, the first also when the selection starts inside it, and whether or
// not the gutter is shown.
QByteArray LinePaintView::selectionBytes(bool withTimes) const
{
    if (!hasSelection())
        return {};
    Pos from, to;
    selectionRange(from, to);
    const quint64 base = viewLineBase();
    const int lastIndex = viewLineCount() - 1;
    const quint64 lastAbs = base + quint64(lastIndex);
    if (to.line < base || from.line > lastAbs)
        return {};
    // Lines that have left the head since the selection was made are gone.
    if (from.line < base)
        from = {base, 0};
    // The view may also hold fewer lines than when the selection was made; it then ends with the
    // last line there is.
    if (to.line > lastAbs)
        to = {lastAbs, int(viewLine(lastIndex).size())};
    QByteArray out;
    for (quint64 abs = from.line; abs <= to.line; ++abs) {
        const QByteArray l = viewLine(int(abs - base));
        const int c0 = abs == from.line ? std::min<int>(from.col, l.size()) : 0;
        const int c1 = abs == to.line ? std::min<int>(to.col, l.size()) : int(l.size());
        if (abs != from.line)
            out.append("\r\n", 2);
        if (withTimes) {
            const qint32 ms = times_ ? times_(abs) : LineTimes::None;
            out.append(ms >= 0 ? LineTimes::text(ms).toLatin1() + ' ' : NoTime);
        }
        if (c1 > c0)
            out.append(l.constData() + c0, c1 - c0);
    }
    return out;
}

QString LinePaintView::selectedText() const
{
    return copyText(selectedBytes());
}

std::pair<int, int> LinePaintView::selectedLines() const
{
    if (!hasSelection())
        return {-1, -1};
    Pos from, to;
    selectionRange(from, to);
    const qint64 base = qint64(viewLineBase());
    const qint64 last = viewLineCount() - 1;
    return {int(std::clamp<qint64>(qint64(from.line) - base, -1, last)),
            int(std::clamp<qint64>(qint64(to.line) - base, -1, last))};
}

void LinePaintView::scheduleCatchUp()
{
    // A refresh already waiting will show this data too, so a burst of calls costs one.
    if (catchUpTimer_.isActive())
        return;
    // The first call counts as a full frame since the last refresh and waits 0 ms; later ones wait
    // only for the rest of the frame.
    const qint64 since = sinceCatchUp_.isValid() ? sinceCatchUp_.elapsed() : FrameMs;
    catchUpTimer_.start(int(std::max<qint64>(0, FrameMs - since)));
}

void LinePaintView::catchUp()
{
    // A direct call also covers the refresh that was waiting, so its timer is dropped.
    catchUpTimer_.stop();
    sinceCatchUp_.start();
    updateRange();
    viewport()->update();
    ++refreshes_;
    // Runs last, when the range already fits the new lines.
    caughtUp();
}
