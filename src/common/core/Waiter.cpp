#include "common/core/Waiter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

void EventLoopWaiter::pause(int ms)
{
    QDeadlineTimer deadline(ms);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(qMax<qint64>(1, deadline.remainingTime())));
    } while (!deadline.hasExpired());
}
