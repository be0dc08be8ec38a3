/*
 * Gathers a typed password across chunks until a CR or LF, then tries it against the full password
 * before the viewer one. The verdict holds for later chunks until clear() starts anew.
 */
#include "remote/core/PasswordInput.h"

bool SamePassword(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    // No early exit, so the time taken does not show where the first mismatch lies.
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

PasswordInput::Outcome PasswordInput::feed(const QByteArray &bytes, const QByteArray &full,
                                           const QByteArray &viewer)
{
    if (outcome_ != Outcome::Waiting || bytes.isEmpty())
        return outcome_;
    qsizetype end = 0;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
        ++end;
    const bool lineEnd = end < bytes.size();
    // Only what can still matter is kept: up to the line end, and never more
    // than one byte past the bound.
    const qsizetype take = qMin(end, MaxBytes + 1 - buf_.size());
    buf_.append(bytes.constData(), take);
    // Overlong input fails at once, without waiting for the line end.
    if (buf_.size() > MaxBytes) {
        outcome_ = Outcome::Wrong;
    } else if (lineEnd) {
        // An empty password is skipped, or a bare Enter would match it.
        if (!full.isEmpty() && SamePassword(buf_, full))
            outcome_ = Outcome::Full;
        else if (!viewer.isEmpty() && SamePassword(buf_, viewer))
            outcome_ = Outcome::Viewer;
        else
            outcome_ = Outcome::Wrong;
    }
    if (outcome_ != Outcome::Waiting)
        buf_.fill('\0');
    return outcome_;
}

void PasswordInput::clear()
{
    buf_.fill('\0');
    buf_.clear();
    outcome_ = Outcome::Waiting;
}
