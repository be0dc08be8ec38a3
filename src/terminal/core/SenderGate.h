#pragma once
// The rule every sender follows before it sends to the exchange (typed keys,
// meta keys and each tick of the operation engine): nothing goes out while a
// login is in progress; after more than 60 idle minutes with automatic login
// enabled, the login runs first and a failed login drops the send.

class SenderGate {
public:
    virtual ~SenderGate() = default;
    // A login is in progress (the idle timer is disabled): hold back.
    virtual bool loginInProgress() const = 0;
    // Runs the automatic login when it is due (idle minutes above 60 and
    // automatic login enabled) and returns its result; true when no login
    // was due. Pumps events while it waits.
    virtual bool loginIfDue() = 0;
    // Sets the idle count (0 after a send; 66 after a key typed while the
    // selection prompt is seen).
    virtual void setIdleMinutes(int minutes) = 0;
};
