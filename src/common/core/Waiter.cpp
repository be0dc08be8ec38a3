#include "common/core/Waiter.h"

#include <QEventLoop>
#include <QTimer>

void EventLoopWaiter::pause(int ms)
{
    // The thread sleeps in the event loop until the timer or a message wakes
    // it: received data is handled meanwhile, and the wait costs no CPU.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(qMax(0, ms));
    loop.exec();
}
