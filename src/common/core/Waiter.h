#pragma once
// Waiting while messages flow: the automatic login pauses and lets received
// data reach the screen meanwhile. Tests substitute a waiter that pumps the
// event loop without sleeping, or that advances a clock.

class Waiter
{
public:
    virtual ~Waiter() = default;
    // Pause for ms milliseconds, handling pending events during the pause.
    virtual void pause(int ms) = 0;
};

// Runs an event loop for the whole pause, woken by a timer at its end.
class EventLoopWaiter : public Waiter
{
public:
    void pause(int ms) override;
};
