#pragma once
// Waiting for the simulated exchange: events run until the screen has not
// changed for a moment (the answer is in), and a job is ticked to its end
// with the answer let in after every tick.

#include "operations/core/OperationEngine.h"
#include "terminal/core/TerminalScreen.h"

#include <QCoreApplication>
#include <QElapsedTimer>

// Runs events until the screen has been unchanged for quietMs, at most limitMs.
inline void SettleScreen(const TerminalScreen &screen, int quietMs, int limitMs)
{
    QElapsedTimer total, quiet;
    total.start();
    quiet.start();
    int lines = screen.lineCount();
    qsizetype length = screen.line(screen.currentLine()).size();
    while (quiet.elapsed() < quietMs && total.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qsizetype now = screen.line(screen.currentLine()).size();
        if (screen.lineCount() != lines || now != length) {
            lines = screen.lineCount();
            length = now;
            quiet.restart();
        }
    }
}

// Ticks the engine until its job ends, settling after each tick; false if
// it still runs after maxTicks.
template <typename Settle>
bool RunJobToEnd(OperationEngine &engine, Settle settle, int maxTicks)
{
    for (int i = 0; i < maxTicks && engine.jobRunning(); ++i) {
        engine.Timer1Timer();
        settle();
    }
    return !engine.jobRunning();
}
