// What the login's pauses cost in CPU: the waiter the console uses (an
// event loop woken by a timer) against a loop that keeps calling
// processEvents until the deadline, the way such pauses are often written.
// Prints the CPU time (user + system) of one 1000 ms pause of each kind.
//   build/bin/pause_cpu [MS]

#include "common/core/Waiter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <cstdio>
#include <sys/resource.h>

namespace
{
long cpuMs()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000L +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

void spinningPause(int ms)
{
    QDeadlineTimer deadline(ms);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents,
                                        int(qMax<qint64>(1, deadline.remainingTime())));
    } while (!deadline.hasExpired());
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int ms = argc > 1 ? std::atoi(argv[1]) : 1000;
    long before = cpuMs();
    spinningPause(ms);
    std::printf("processEvents until the deadline: %ld ms CPU for a %d ms pause\n",
                cpuMs() - before, ms);
    EventLoopWaiter waiter;
    before = cpuMs();
    waiter.pause(ms);
    std::printf("EventLoopWaiter (event loop + timer): %ld ms CPU for a %d ms pause\n",
                cpuMs() - before, ms);
    return 0;
}
