/*
 * Runs each received byte through a state machine and collects refusals for the caller to send.
 * State outlives the call, so a command may be split between reads, and reset() must come before
 * the next connection.
 */
#include "remote/core/TelnetRefuser.h"

QByteArray TelnetRefuser::feed(const QByteArray &bytes)
{
    QByteArray answer;
    for (char ch : bytes) {
        // Where char is signed, 255 would be -1 and never equal IAC; c also indexes the 256-bit
        // sets.
        const auto c = static_cast<unsigned char>(ch);
        switch (state_) {
        case State::Data:
            if (c == IAC)
                state_ = State::Iac;
            break;
        case State::Iac:
            if (c == DO || c == DONT || c == WILL || c == WONT) {
                verb_ = c;
                state_ = State::Option;
            } else if (c == SB) {
                state_ = State::Sub;
            } else {
                // IAC IAC (a data byte 255) or a one-byte command.
                state_ = State::Data;
            }
            break;
        case State::Option:
            // FF FD 01 is answered FF FC 01; a second one adds nothing.
            if (verb_ == DO && !refusedDo_[c]) {
                refusedDo_[c] = true;
                answer += char(IAC);
                answer += char(WONT);
                answer += char(c);
            } else if (verb_ == WILL && !refusedWill_[c]) {
                refusedWill_[c] = true;
                answer += char(IAC);
                answer += char(DONT);
                answer += char(c);
            }
            state_ = State::Data;
            break;
        case State::Sub:
            if (c == IAC)
                state_ = State::SubIac;
            break;
        case State::SubIac:
            // IAC SE ends the subnegotiation; IAC IAC is a data byte in it.
            state_ = c == SE ? State::Data : State::Sub;
            break;
        }
    }
    return answer;
}

void TelnetRefuser::reset()
{
    // Left as it was, a half-read command or an old refusal mark would swallow the new host's
    // first request.
    state_ = State::Data;
    verb_ = 0;
    refusedDo_.reset();
    refusedWill_.reset();
}
