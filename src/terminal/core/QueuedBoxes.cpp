#include "terminal/core/QueuedBoxes.h"

#include <QTimer>

QueuedBoxes::QueuedBoxes(Dialogs &dialogs, QObject *parent) : QObject(parent), dialogs_(dialogs) {}

QStringList QueuedBoxes::waiting() const
{
    QStringList texts;
    for (const Box &b : waiting_)
        texts << b.text;
    return texts;
}

void QueuedBoxes::queue(Kind kind, const QString &text)
{
    const Box box{kind, text};
    if (text.isEmpty() || waiting_.contains(box))
        return;
    waiting_ << box;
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
        const Box box = waiting_.first(); // the list may grow meanwhile
        switch (box.kind) {
        case Kind::Information:
            dialogs_.information(box.text);
            break;
        case Kind::Error:
            dialogs_.error(box.text);
            break;
        case Kind::Warning:
            dialogs_.warning(box.text);
            break;
        }
        waiting_.removeFirst();
    }
    showing_ = false;
}
