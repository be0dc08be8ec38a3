/*
 * Shows the joined bytes of an archive day as scrollable, selectable text. The bytes stay in text_
 * and are decoded from code page 1251 on request, in one form for painting and another for
 * searching and copying. The selection lives in state inherited from LinePaintView: loading new
 * bytes resets it, while search matches, whole-line picks and Shift keys set it and then scroll to
 * the place concerned.
 */
#include "viewers/ui/ArchiveTextView.h"

#include "common/core/Cp1251.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>

ArchiveTextView::ArchiveTextView(QWidget *parent) : LinePaintView(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setColours(Qt::white, Qt::black);
    updateRange();
}

ArchiveTextView::~ArchiveTextView() = default;

void ArchiveTextView::setBytes(const QByteArray &bytes)
{
    // The new text goes in first because updateRange() measures it; the old selection's lines and
    // columns counted in the previous bytes, so it is dropped.
    text_.setBytes(bytes);
    haveSelection_ = selecting_ = false;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    updateRange();
    viewport()->update();
}

QString ArchiveTextView::viewLineText(const QByteArray &line) const
{
    // Painted: the other control bytes as blanks, so columns stay aligned.
    QString s = DecodeCp1251(line);
    // Each character is replaced one for one: a tab (0x09) becomes a single blank and is not
    // expanded.
    for (QChar &c : s) {
        if (c.unicode() == 0)
            c = QChar(0x2400);
        else if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    }
    return s;
}

QString ArchiveTextView::lineText(int i) const
{
    QString s = DecodeCp1251(text_.line(i));
    s.replace(QChar(0), QChar(0x2400));
    return s;
}

// Breaks here are a single LF, so offsets into this text do not fit selectJoinedRange(), which
// counts two characters per break.
QString ArchiveTextView::toPlainText() const
{
    QStringList ls;
    for (int i = 0; i < text_.lineCount(); ++i)
        ls << lineText(i);
    return ls.join(QLatin1Char('\n'));
}

QString ArchiveTextView::selectedText() const
{
    return copyText(selectedBytes());
}

QString ArchiveTextView::copyText(const QByteArray &bytes) const
{
    QString s = DecodeCp1251(bytes);
    // Only NUL is replaced, so the line breaks inside a selection survive; viewLineText() would
    // turn them into blanks.
    s.replace(QChar(0), QChar(0x2400));
    return s;
}

void ArchiveTextView::updateRange()
{
    fitVerticalRange(false);
    setColumnCount(text_.longestLine());
}

void ArchiveTextView::bringColumnIntoSight(int col)
{
    QScrollBar *h = horizontalScrollBar();
    // A column out of sight lands a quarter page from the left edge: with a page of 80 at 0,
    // column 100 scrolls to 80.
    if (col < h->value() || col >= h->value() + h->pageStep())
        h->setValue(std::clamp(col - h->pageStep() / 4, 0, h->maximum()));
}

void ArchiveTextView::selectJoinedRange(qint64 start, qint64 length)
{
    if (text_.lineCount() == 0)
        return;
    const LinePos from = text_.linePosOf(start);
    const LinePos to = text_.linePosOf(start + length);
    setSelection(from.line, from.col, to.line, to.col);
    bringLineIntoSight(from.line);
    bringColumnIntoSight(from.col);
}

void ArchiveTextView::selectLine(int line)
{
    if (line < 0 || line >= text_.lineCount())
        return;
    setSelection(line, 0, line, text_.lineLength(line));
    bringLineIntoSight(line);
    horizontalScrollBar()->setValue(0);
}

void ArchiveTextView::keyPressEvent(QKeyEvent *event)
{
    if (timesKey(event))
        return;
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        emit copyRequested();
        return;
    }
    QScrollBar *sb = verticalScrollBar();
    QScrollBar *h = horizontalScrollBar();
    const int count = text_.lineCount();
    // With Shift the keys move the selection's loose end; without it they
    // scroll.
    if ((event->modifiers() & Qt::ShiftModifier) && count > 0) {
        // Without a selection to extend, both ends start at the top visible line, column 0.
        if (!haveSelection_) {
            const int top = sb->value();
            anchor_ = caret_ = {quint64(top), 0};
        }
        int line = int(caret_.line);
        int col = caret_.col;
        switch (event->key()) {
        case Qt::Key_Up:
            --line;
            break;
        case Qt::Key_Down:
            ++line;
            break;
        case Qt::Key_PageUp:
            line -= visibleLines();
            break;
        case Qt::Key_PageDown:
            line += visibleLines();
            break;
        case Qt::Key_Left:
            --col;
            break;
        case Qt::Key_Right:
            ++col;
            break;
        case Qt::Key_Home:
            col = 0;
            break;
        case Qt::Key_End:
            col = text_.lineLength(std::clamp(line, 0, count - 1));
            break;
        default:
            LinePaintView::keyPressEvent(event);
            return;
        }
        line = std::clamp(line, 0, count - 1);
        const int len = text_.lineLength(line);
        // Only Left and Right wrap to the neighbouring line. Down from column 40 onto a line of 10
        // also has col > len, but must stay on that line; the clamp below makes it column 10.
        if (col < 0 && line > 0 && event->key() == Qt::Key_Left)
            col = text_.lineLength(--line);
        else if (col > len && line + 1 < count && event->key() == Qt::Key_Right)
            col = 0, ++line;
        caret_ = {quint64(line), std::clamp(col, 0, text_.lineLength(line))};
        // A caret back on the anchor spans nothing, so it counts as no selection.
        haveSelection_ = !(caret_ == anchor_);
        bringLineIntoSight(line);
        bringColumnIntoSight(caret_.col);
        viewport()->update();
        return;
    }
    // Ctrl matters only for Home and End: it sends them to the top or bottom of the text instead
    // of the left or right edge.
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Up:
        sb->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Down:
        sb->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_PageUp:
        sb->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case Qt::Key_PageDown:
        sb->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case Qt::Key_Left:
        h->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Right:
        h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_Home:
        (ctrl ? sb : h)->triggerAction(QAbstractSlider::SliderToMinimum);
        break;
    case Qt::Key_End:
        (ctrl ? sb : h)->triggerAction(QAbstractSlider::SliderToMaximum);
        break;
    default:
        LinePaintView::keyPressEvent(event);
        return;
    }
}
