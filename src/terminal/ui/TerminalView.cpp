/*
 * Shows a TerminalScreen through the line-painting base class, which asks for lines by way of the
 * viewLine overrides. A change of the screen schedules a catch-up, and the end of one is announced
 * with refreshed. Scroll bar actions, wheel turns and bar releases all pass through reportScroll,
 * and the hold decided elsewhere returns through setHeld, which switches the colours and whether
 * the range follows the end.
 */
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

TerminalView::TerminalView(QWidget *parent) : LinePaintView(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    applyColours();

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
    // The old screen is disconnected first, or its changes would go on scheduling catch-ups here.
    // The selection is dropped because its line numbers belong to that screen. Null is accepted
    // and shows as no lines.
    if (screen_)
        disconnect(screen_, nullptr, this, nullptr);
    screen_ = screen;
    haveSelection_ = false;
    if (screen_)
        connect(screen_, &TerminalScreen::changed, this, &TerminalView::scheduleCatchUp);
    catchUp();
}

int TerminalView::scrollMaximum() const
{
    // The bar's maximum is the top line at the end of the text, so a maximum of 75 with 25 lines
    // in view gives 99.
    return verticalScrollBar()->maximum() + visibleLines() - 1;
}

void TerminalView::caughtUp()
{
    emit refreshed();
}

void TerminalView::updateRange()
{
    fitVerticalRange(!held_);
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
    // The flag is set before these calls because the colours and updateRange both read it. Leaving
    // the hold catches up at once instead of waiting for the next change of the screen.
    applyColours();
    if (!held_)
        catchUp();
    viewport()->update();
}

void TerminalView::applyColours()
{
    setColours(held_ ? Qt::white : Qt::black, held_ ? Qt::black : Qt::white);
}

int TerminalView::viewLineCount() const
{
    return screen_ ? screen_->lineCount() : 0;
}

QByteArray TerminalView::viewLine(int i) const
{
    return screen_ ? screen_->line(i) : QByteArray();
}

quint64 TerminalView::viewLineBase() const
{
    return screen_ ? screen_->removedLines() : 0;
}

void TerminalView::reportScroll(int code)
{
    // Qt emits actionTriggered after moving sliderPosition but before updating value, so value
    // would still give the old place here.
    emit verticalScroll(scrollMaximum(), verticalScrollBar()->sliderPosition(), visibleLines(),
                        code);
}

void TerminalView::keyPressEvent(QKeyEvent *event)
{
    // Keys go to the exchange; its echo is what the screen shows. The times
    // key (Alt+Shift+T) is the view's own.
    if (timesKey(event)) {
        event->accept();
        return;
    }
    // Accepted whatever the receiver does with it, so the key does not travel on to the parent
    // widget.
    emit keyPressed(event);
    event->accept();
}

bool TerminalView::focusNextPrevChild(bool)
{
    return false; // Tab is a key for the exchange, not a focus move
}

void TerminalView::wheelEvent(QWheelEvent *event)
{
    // The scroll comes first so that the report carries the position after the turn.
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

void TerminalView::selectRange(int fromLine, int fromCol, int toLine, int toCol)
{
    if (!screen_ || screen_->lineCount() == 0)
        return;
    setSelection(fromLine, fromCol, toLine, toCol);
    catchUp();
    bringLineIntoSight(std::clamp(fromLine, 0, screen_->currentLine()));
}
