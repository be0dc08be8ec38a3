#include "terminal/core/QueuedBoxes.h"

#include <QTimer>

QueuedBoxes::QueuedBoxes(Dialogs &dialogs, QObject *parent) : QObject(parent), dialogs_(dialogs) {}

void QueuedBoxes::post(const QString &text)
{
    if (text.isEmpty() || waiting_.contains(text))
        return;
    waiting_ << text;
    // A box already open picks the new text up when it is closed.
    if (showing_ || scheduled_)
        return;
    scheduled_ = true;
    QTimer::singleShot(0, this, &QueuedBoxes::showWaiting);
}

void QueuedBoxes::showWaiting()
{
    scheduled_ = false;
    showing_ = true;
    while (!waiting_.isEmpty()) {
        // The text stays in the list while its box is open, so the same
        // failure reported meanwhile is not queued again.
        dialogs_.error(waiting_.first());
        waiting_.removeFirst();
    }
    showing_ = false;
}
