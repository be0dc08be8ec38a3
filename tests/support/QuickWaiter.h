#pragma once
// The login's pauses let the exchange's answer in, in a short real time: the
// tests need no 8-second waits.

#include "common/core/Waiter.h"

#include <QCoreApplication>
#include <QElapsedTimer>

class QuickWaiter : public Waiter
{
public:
    void pause(int ms) override
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < qMin(ms, 20))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};
