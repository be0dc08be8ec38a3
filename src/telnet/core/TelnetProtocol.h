#pragma once
// The telnet protocol as every telnet-facing piece of the console speaks it:
// the telnet window's session, the NMS link and the remote listener.
//
// Incoming bytes are split into the peer's data and its commands:
//  - IAC IAC is one data byte 255 (the letter "я" in code page 1251);
//  - IAC with DO, DONT, WILL or WONT and its option byte is a negotiation;
//  - IAC SB ... IAC SE is a subnegotiation, skipped whole (an IAC with any
//    byte other than IAC or SE inside it means the SE was lost: the
//    subnegotiation ends and that byte is read as a command);
//  - IAC with any other byte is a one-byte command and is dropped, except
//    IAC IP (the interrupt key), which is the ETX a terminal's Ctrl-C gives;
//  - CR NUL is a bare CR, as the protocol sends it;
//  - every other byte is data, 240..254 included (letters р..ю): only an
//    IAC makes a command.
// Options the peer offers to enable on its side (WILL) may be accepted
// (acceptWill): the offer is answered DO once, and the peer's later WONT
// DONT. Every other option the peer asks for is refused, once per option and
// connection: DO is answered WONT, WILL is answered DONT. DONT and WONT need
// no answer, since every option is already off, and a peer that repeats a
// request gets no second answer, so two refusers cannot loop. This side
// never starts a negotiation.
//
// A listener's caller may be a plain TCP client typing code page 1251, where
// 255 is the letter "я" and 240..254 are р..ю. With rawUntilNegotiated set,
// a peer that has not yet negotiated is raw: an IAC from it followed by any
// byte but DO, DONT, WILL, WONT, SB or a second IAC is two data bytes, so
// "я ф" or "яф" stays text; IAC and a verb are a negotiation only before an
// option a telnet client sends (echo, terminal type, window size...), so
// "яэ" or "яъ" before a letter stays text too. IAC IAC is one 255 in either
// case, as every telnet client doubles it.
//
// On the way out a data byte 255 is sent as IAC IAC (escape()).
//
// The state lives in members and advances byte by byte, so a command split
// over several reads is understood. Memory does not grow with the input.

#include <QByteArray>
#include <bitset>

class TelnetProtocol
{
public:
    static constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251,
                                   SB = 250, IP = 244, SE = 240;
    static constexpr char Etx = 3;

    // Takes bytes from the peer: its data is appended to `data`, the answers
    // to send back (refusals) to `answer`.
    void receive(const QByteArray &bytes, QByteArray &data, QByteArray &answer);
    // A new connection: nothing refused yet, no command under way, not
    // negotiated (the raw setting stays).
    void reset();
    void setRawUntilNegotiated(bool on) { rawUntilNegotiated_ = on; }
    // Whether the peer's offer of `option` (WILL) is accepted from now on.
    void acceptWill(unsigned char option, bool accept) { acceptWill_[option] = accept; }
    // The peer has the option on (offered and accepted).
    bool willOn(unsigned char option) const { return willOn_[option]; }
    static constexpr unsigned char Echo = 1, SuppressGoAhead = 3;
    bool negotiated() const { return negotiated_; }
    // The peer has sent a telnet command on this connection (a command, or a
    // 255 it doubled): it speaks telnet, so a 255 in what it is sent must be
    // doubled too.
    bool peerSpeaksTelnet() const { return iacSeen_; }

    // Data for the wire: every 255 doubled.
    static QByteArray escape(const QByteArray &data);

private:
    enum class State { Data, Iac, RawVerb, Option, Sub, SubIac };
    static bool ClientOption(unsigned char c);
    void command(unsigned char c, QByteArray &data);
    void option(unsigned char c, QByteArray &answer);

    State state_ = State::Data;
    unsigned char verb_ = 0;
    bool afterCr_ = false; // the last data byte was a CR
    bool iacSeen_ = false;
    bool negotiated_ = false;
    bool rawUntilNegotiated_ = false;
    std::bitset<256> refusedDo_, refusedWill_;
    std::bitset<256> acceptWill_, willOn_;
};
