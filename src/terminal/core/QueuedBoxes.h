#pragma once
// Error boxes shown after the current handler has returned.
//
// A modal box opened inside the serial read handler runs a nested event
// loop while the handler is still on the stack, so the port's next bytes are
// not read until the exchange sends more: a job can time out although its
// reply has arrived. Failures found on the receive path (capture, log, the
// line itself) are therefore posted here and shown from the event loop, one
// box at a time, in the order posted. A text already waiting is not queued
// twice.

#include "common/core/Dialogs.h"

#include <QObject>
#include <QStringList>

class QueuedBoxes : public QObject
{
    Q_OBJECT
public:
    explicit QueuedBoxes(Dialogs &dialogs, QObject *parent = nullptr);

    // Queues an error box with this text.
    void post(const QString &text);
    // Texts waiting to be shown.
    QStringList waiting() const { return waiting_; }

private:
    void showWaiting();

    Dialogs &dialogs_;
    QStringList waiting_;
    bool scheduled_ = false;
    bool showing_ = false;
};
