#pragma once
// The remote caller's password: bytes are collected (RApassBuf) until the
// first line end, CR or LF (clients that end a line with LF alone must be
// able to log in too); the text before it is the candidate, compared
// exactly with the full-access password, then with the viewer password.
// Whatever follows the line end is dropped.
//
// An empty password field switches its level off: a bare line end never
// grants anything. The buffer is bounded: a caller who sends MaxBytes bytes
// without a line end has given a wrong password. Input may be split
// anywhere.

#include <QByteArray>

class PasswordInput
{
public:
    static constexpr qsizetype MaxBytes = 256;

    enum class Outcome { Waiting, Full, Viewer, Wrong };

    // Takes the next received bytes. Once the outcome is other than
    // Waiting, it stays so until clear().
    Outcome feed(const QByteArray &bytes, const QByteArray &fullPassword,
                 const QByteArray &viewerPassword);
    Outcome outcome() const { return outcome_; }
    // Forgets the buffer (overwritten first: it may hold a password).
    void clear();
    const QByteArray &RApassBuf() const { return buf_; }

private:
    QByteArray buf_;
    Outcome outcome_ = Outcome::Waiting;
};

// Equal texts, compared without an early exit.
bool SamePassword(const QByteArray &a, const QByteArray &b);
