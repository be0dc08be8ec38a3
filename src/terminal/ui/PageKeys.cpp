/*
 * Filters the whole application's events to switch tabs by key. Step maps a key and its modifiers
 * to a direction. eventFilter claims the shortcut override first, then moves on the key press that
 * follows.
 */
#include "terminal/ui/PageKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTabWidget>

PageKeys::PageKeys(QTabWidget *pages, QWidget *window)
    : QObject(window), pages_(pages), window_(window)
{
    qApp->installEventFilter(this);
}

int PageKeys::Step(int key, Qt::KeyboardModifiers modifiers)
{
    // PgUp and PgDn on the keypad carry this flag, which would fail the exact comparisons below.
    const Qt::KeyboardModifiers mods = modifiers & ~Qt::KeypadModifier;
    const bool ctrl = mods == Qt::ControlModifier;
    const bool ctrlShift = mods == (Qt::ControlModifier | Qt::ShiftModifier);
    switch (key) {
    case Qt::Key_Tab:
        return ctrl ? 1 : ctrlShift ? -1 : 0;
    // Shift+Tab usually arrives as Backtab, so Ctrl goes back here with or without Shift.
    case Qt::Key_Backtab:
        return ctrl || ctrlShift ? -1 : 0;
    case Qt::Key_PageDown:
        return ctrl ? 1 : 0;
    case Qt::Key_PageUp:
        return ctrl ? -1 : 0;
    default:
        return 0;
    }
}

bool PageKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != window_)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const int step = Step(key->key(), key->modifiers());
    if (step == 0)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Delivered as a key press, to come back here, not as a shortcut.
        event->accept();
        return true;
    }
    const int count = pages_->count();
    for (int i = 1; i < count; ++i) {
        // Adding count lifts a negative remainder: with 4 pages, page 0 and step -1 give -1, then
        // 3.
        const int index = ((pages_->currentIndex() + step * i) % count + count) % count;
        if (pages_->isTabEnabled(index)) {
            pages_->setCurrentIndex(index);
            break;
        }
    }
    return true;
}
