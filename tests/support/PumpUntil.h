#pragma once
// Waiting in tests for what arrives through the event loop (sockets, a
// pseudo-terminal, timers): the loop runs until the condition holds or the
// time is up, so a test never sleeps longer than it must.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>

// Runs the event loop until pred() holds or ms pass; returns pred().
inline bool PumpUntil(const std::function<bool()> &pred, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(200);
    }
    return true;
}

// Lets the event loop run for ms, whatever happens.
inline void Pump(int ms)
{
    PumpUntil([] { return false; }, ms);
}
