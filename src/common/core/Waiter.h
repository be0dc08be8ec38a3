#pragma once
// Waiting while messages flow: the automatic login pauses and lets received
// data reach the screen meanwhile. Tests substitute a waiter that pumps the
// event loop without sleeping, or that advances a clock.

class Waiter {
public:
    virtual ~Waiter() = default;
    // Pause for ms milliseconds, handling pending events during the pause.
    virtual void pause(int ms) = 0;
};

// Pumps the event loop for the whole pause.
class EventLoopWaiter : public Waiter {
public:
    void pause(int ms) override;
};
