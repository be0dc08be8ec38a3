#include "telnet/core/TelnetProtocol.h"

void TelnetProtocol::receive(const QByteArray &bytes, QByteArray &data, QByteArray &answer)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        if (state_ == State::Data) {
            if (p[i] == IAC) {
                afterCr_ = false;
                state_ = State::Iac;
                ++i;
                continue;
            }
            if (p[i] == 0 && afterCr_) {
                afterCr_ = false;
                ++i;
                continue;
            }
            // Plain data goes across in runs, each up to an IAC or just past
            // a CR.
            qsizetype run = i;
            while (run < n && p[run] != IAC && p[run] != '\r')
                ++run;
            if (run < n && p[run] == '\r')
                ++run;
            data.append(reinterpret_cast<const char *>(p + i), run - i);
            afterCr_ = p[run - 1] == '\r';
            i = run;
            continue;
        }
        if (state_ == State::Iac && rawUntilNegotiated_ && !negotiated_ && p[i] != IAC &&
            p[i] != DO && p[i] != DONT && p[i] != WILL && p[i] != WONT && p[i] != SB) {
            // A raw peer's "я" before a letter: both are text.
            data += char(IAC);
            state_ = State::Data;
            continue;
        }
        if (state_ == State::RawVerb) {
            // A raw peer's IAC and verb count as telnet only before an
            // option a telnet client sends; "яэ" before a letter is text.
            if (ClientOption(p[i])) {
                negotiated_ = true;
                state_ = verb_ == SB ? State::Sub : State::Option;
                if (verb_ == SB)
                    ++i; // the option byte opens the subnegotiation
            } else {
                data += char(IAC);
                data += char(verb_);
                state_ = State::Data;
            }
            continue;
        }
        const unsigned char c = p[i++];
        switch (state_) {
        case State::Data:
        case State::RawVerb:
            break;
        case State::Iac:
            command(c, data);
            break;
        case State::Option:
            option(c, answer);
            state_ = State::Data;
            break;
        case State::Sub:
            if (c == IAC)
                state_ = State::SubIac;
            break;
        case State::SubIac:
            if (c == IAC)
                state_ = State::Sub; // a 255 inside the subnegotiation
            else if (c == SE)
                state_ = State::Data;
            else
                command(c, data); // the SE was lost; this byte follows an IAC
            break;
        }
    }
}

bool TelnetProtocol::ClientOption(unsigned char c)
{
    // Binary, echo, go-ahead, status, timing mark, logout, terminal type,
    // window size, speed, flow control, line mode, X display, environment,
    // authentication, encryption, new environment; the extended list.
    switch (c) {
    case 0:
    case 1:
    case 3:
    case 5:
    case 6:
    case 18:
    case 24:
    case 31:
    case 32:
    case 33:
    case 34:
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
    case 255:
        return true;
    default:
        return false;
    }
}

void TelnetProtocol::command(unsigned char c, QByteArray &data)
{
    const bool verb = c == DO || c == DONT || c == WILL || c == WONT || c == SB;
    if (verb && rawUntilNegotiated_ && !negotiated_) {
        verb_ = c;
        state_ = State::RawVerb;
        return;
    }
    iacSeen_ = true;
    if (verb)
        negotiated_ = true;
    if (c == IAC) {
        data += char(IAC);
        state_ = State::Data;
        return;
    }
    if (c == DO || c == DONT || c == WILL || c == WONT) {
        verb_ = c;
        state_ = State::Option;
    } else if (c == SB) {
        state_ = State::Sub;
    } else {
        if (c == IP)
            data += Etx;
        state_ = State::Data;
    }
}

void TelnetProtocol::option(unsigned char c, QByteArray &answer)
{
    if (verb_ == WILL && acceptWill_[c]) {
        // Agreed once; a repeated offer of what is on needs no answer.
        if (!willOn_[c]) {
            willOn_[c] = true;
            answer += char(IAC);
            answer += char(DO);
            answer += char(c);
        }
        return;
    }
    if (verb_ == WONT && willOn_[c]) {
        // The peer turns off what it had on: acknowledged.
        willOn_[c] = false;
        answer += char(IAC);
        answer += char(DONT);
        answer += char(c);
        return;
    }
    std::bitset<256> *refused = verb_ == DO ? &refusedDo_ : verb_ == WILL ? &refusedWill_ : nullptr;
    if (!refused || (*refused)[c])
        return;
    (*refused)[c] = true;
    answer += char(IAC);
    answer += char(verb_ == DO ? WONT : DONT);
    answer += char(c);
}

void TelnetProtocol::reset()
{
    state_ = State::Data;
    verb_ = 0;
    afterCr_ = false;
    iacSeen_ = false;
    negotiated_ = false;
    willOn_.reset();
    refusedDo_.reset();
    refusedWill_.reset();
}

QByteArray TelnetProtocol::escape(const QByteArray &data)
{
    // Counting first lets data without a 255 be returned as it is, and otherwise gives the exact
    // size to reserve: 65 255 becomes 65 255 255.
    const qsizetype count = data.count(char(IAC));
    if (count == 0)
        return data;
    QByteArray out;
    out.reserve(data.size() + count);
    for (char ch : data) {
        out += ch;
        // The cast is needed because char may be signed, and a byte 255 would then compare as -1.
        if (static_cast<unsigned char>(ch) == IAC)
            out += ch;
    }
    return out;
}
