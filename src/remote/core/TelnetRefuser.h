#pragma once
// The NMS link's side of telnet option negotiation. The link never starts a
// negotiation and agrees to nothing: a host's DO is answered WONT, its WILL
// DONT, each option once per connection (a host that repeats itself gets no
// second answer, so two refusers cannot loop). DONT and WONT need no answer,
// since every option is already off. Subnegotiations are skipped; all other
// bytes are the host's data, which nobody reads.
//
// The state lives in members and advances byte by byte, so a command split
// over several reads is understood. Memory does not grow with the input.

#include <QByteArray>
#include <bitset>

class TelnetRefuser
{
public:
    static constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251,
                                   SB = 250, SE = 240;

    // Takes bytes from the host and returns the answer to send, if any.
    QByteArray feed(const QByteArray &bytes);
    // A new connection: nothing refused yet.
    void reset();

private:
    enum class State { Data, Iac, Option, Sub, SubIac };
    State state_ = State::Data;
    unsigned char verb_ = 0;
    std::bitset<256> refusedDo_, refusedWill_;
};
