/*
 * Separates a telnet byte stream into data and commands with a small state machine, and refuses
 * the options the peer proposes. receive() copies data in runs and takes command bytes singly;
 * command() and option() act on them. The state outlasts each call, so one object serves one
 * connection and needs reset() before the next.
 */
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
                iacSeen_ = true;
                state_ = State::Iac;
                ++i;
                continue;
            }
            // The CR may have ended the previous read. The flag is cleared here, so in CR NUL NUL
            // only the first NUL is dropped.
            if (p[i] == 0 && afterCr_) {
                afterCr_ = false;
                ++i;
                continue;
            }
            // Plain data goes across in runs, each up to an IAC or just past
            // a CR.
            qsizetype run = i;
            // "ab", CR, "cd" goes across as two runs, the first ending with the CR so that
            // afterCr_ can be set from its last byte. p[i] is no IAC here, so a run holds at least
            // one byte and p[run - 1] is valid.
            while (run < n && p[run] != IAC && p[run] != '\r')
                ++run;
            if (run < n && p[run] == '\r')
                ++run;
            data.append(reinterpret_cast<const char *>(p + i), run - i);
            afterCr_ = p[run - 1] == '\r';
            i = run;
            continue;
        }
        const unsigned char c = p[i++];
        switch (state_) {
        case State::Data:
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

// Sets the next state on each path, which receive() relies on, both after a plain IAC and after
// one inside a subnegotiation.
void TelnetProtocol::command(unsigned char c, QByteArray &data)
{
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
    // DO and WILL keep separate sets, as each has its own answer. DO 1 is answered 255 252 1 and a
    // second DO 1 gets nothing, but WILL 1 is still answered 255 254 1.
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
