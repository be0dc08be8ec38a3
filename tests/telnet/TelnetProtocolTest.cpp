/*
 * Feeds byte streams to TelnetProtocol and checks both results of receive(): the data left for the
 * reader and the answer owed to the peer. Tables drive the stream tests, while the others keep one
 * object over several calls to see what it remembers and what reset() clears. receive() appends to
 * its two output arrays, so a test that wants only the newest bytes clears them or passes new
 * ones.
 */
#include "telnet/core/TelnetProtocol.h"

#include <QList>

#include <gtest/gtest.h>

namespace
{

// These must stand above Cases, which is built from them in order of definition. NUL needs the
// constructor with a count, since an array made from a "\0" literal would be empty.
const QByteArray IAC("\xff"), DO("\xfd"), DONT("\xfe"), WILL("\xfb"), WONT("\xfc"), SB("\xfa"),
    SE("\xf0"), IP("\xf4"), NUL(1, '\0');

struct Case {
    const char *name;
    QByteArray in, data, answer;
};

// An entry must hold however its stream is cut. In "option 255" the second IAC is the option byte
// of WILL, not the start of a command: ff fb ff 78 leaves the data 78 and the answer ff fe ff.
const Case Cases[] = {
    {"plain data", "login: ", "login: ", ""},
    {"DO is refused with WONT, the option byte is no data", IAC + DO + "\x18" + "a", "a",
     IAC + WONT + "\x18"},
    {"WILL is refused with DONT", IAC + WILL + "\x01", "", IAC + DONT + "\x01"},
    {"DONT and WONT need no answer", IAC + DONT + "\x01" + IAC + WONT + "\x03", "", ""},
    {"a repeated request is answered once",
     IAC + DO + "\x1f" + IAC + DO + "\x1f" + IAC + WILL + "\x1f" + IAC + WILL + "\x1f", "",
     IAC + WONT + "\x1f" + IAC + DONT + "\x1f"},
    {"option 255", IAC + WILL + IAC + "x", "x", IAC + DONT + IAC},
    {"option 0", IAC + DO + NUL + "x", "x", IAC + WONT + NUL},
    {"IAC IAC is the data byte 255", "\xcf\xff\xff\xe2" + IAC + IAC + DO + "\x18",
     "\xcf\xff\xe2\xff\xfd\x18", ""},
    {"240..254 outside a command are data (р..ю)",
     "\xf0\xf1\xf2\xf3\xf4\xf5\xf6\xf7\xf8\xf9\xfa\xfb\xfc\xfd\xfe",
     "\xf0\xf1\xf2\xf3\xf4\xf5\xf6\xf7\xf8\xf9\xfa\xfb\xfc\xfd\xfe", ""},
    {"the server's opening requests, then its prompt",
     "\xff\xfb%\xff\xfb&\xff\xfd\x18\xff\xfd \xff\xfd#\xff\xfd'\xff\xfd$\xff\xfb\x03\xff\xfd"
     "\x01\xff\xfd\"\xff\xfd\x1f\xff\xfb\x05\xff\xfd!\xff\xfb\x01\xff\xfd\x06\xff\xfd" +
         NUL + "\xff\xfb\x03\xff\xfb\x01# ",
     "# ",
     "\xff\xfe%\xff\xfe&\xff\xfc\x18\xff\xfc \xff\xfc#\xff\xfc'\xff\xfc$\xff\xfe\x03\xff\xfc"
     "\x01\xff\xfc\"\xff\xfc\x1f\xff\xfe\x05\xff\xfc!\xff\xfe\x01\xff\xfc\x06\xff\xfc" +
         NUL},
    {"a subnegotiation is skipped whole, IAC IAC inside it too",
     "a" + IAC + SB + "\x18\x01" + IAC + IAC + DO + "\x05" + IAC + SE + "b" + IAC + DO + "\x06",
     "ab", IAC + WONT + "\x06"},
    {"a subnegotiation whose SE was lost ends at the next command",
     IAC + SB + QByteArray("\x1f\x00\x50", 3) + IAC + WILL + "\x01" + "c", "c",
     IAC + DONT + "\x01"},
    {"IAC SE outside a subnegotiation is a command", "a" + IAC + SE + "b", "ab", ""},
    {"one-byte commands are dropped", "a" + IAC + "\xf1" + IAC + "\xf9" + IAC + "\xf6" + "b", "ab",
     ""},
    {"IAC followed by a byte below 240 is taken as a command", "a" + IAC + "zb", "ab", ""},
    {"the interrupt key is ETX", "ab" + IAC + IP + IAC + DO + "\x06", "ab\x03",
     IAC + WONT + "\x06"},
    {"CR NUL is CR, CR LF stays", "a\r" + NUL + "b\r\nc\r" + NUL + NUL, "a\rb\r\nc\r" + NUL, ""},
    {"NUL not after CR is data", NUL + "a" + NUL, NUL + "a" + NUL, ""},
    {"a NUL after a command that follows a CR is data", "\r" + IAC + "\xf1" + NUL, "\r" + NUL, ""},
};

// Feeds all pieces to one object, so a command begun in one piece can end in the next. The caller
// passes an empty answer, as it is only appended to.
QByteArray run(TelnetProtocol &t, const QList<QByteArray> &pieces, QByteArray &answer)
{
    QByteArray data;
    for (const QByteArray &p : pieces)
        t.receive(p, data, answer);
    return data;
}

} // namespace

TEST(TelnetProtocol, DataAndCommandsWholeAndSplitAtEveryByte)
{
    for (const Case &k : Cases) {
        SCOPED_TRACE(k.name);
        QList<QList<QByteArray>> splits{{k.in}};
        // Both parts hold at least one byte. With the whole stream and the bytewise split, n bytes
        // give n + 1 runs: the three bytes of WILL 1 are tried in four ways.
        for (qsizetype cut = 1; cut < k.in.size(); ++cut)
            splits.append({k.in.left(cut), k.in.mid(cut)});
        // Two pieces have only one boundary; single bytes also put IAC, command and option in
        // three separate calls.
        QList<QByteArray> bytewise;
        for (char c : k.in)
            bytewise.append(QByteArray(1, c));
        splits.append(bytewise);
        for (const QList<QByteArray> &pieces : splits) {
            // A new object for each split: an option refused in an earlier run would not be
            // answered again, and the expected answer would be missing.
            TelnetProtocol t;
            QByteArray answer;
            const QByteArray data = run(t, pieces, answer);
            EXPECT_EQ(data, k.data) << pieces.size() << " pieces, first " << pieces[0].size();
            EXPECT_EQ(answer, k.answer) << pieces.size() << " pieces, first " << pieces[0].size();
        }
    }
}

// In the raw state the bytes after a 255 decide what it is. ff fa e0 stays text, but ff fa 18
// opens a subnegotiation, after which ff f4 is no longer two letters but the ETX byte 03. A
// doubled 255 becomes one even while raw.
TEST(TelnetProtocol, ARawCallersLettersStayTextUntilItNegotiates)
{
    // Code page 1251 typed from a plain TCP client: "я" is 255, "ф" 244
    // (IP), "ъ" 250 (SB), "э" 253 (DO).
    const Case raw[] = {
        {"я before a blank", "\xff \xf4\r", "\xff \xf4\r", ""},
        {"я before ф is no interrupt", "\xff\xf4 dis.\r", "\xff\xf4 dis.\r", ""},
        {"я before a digit and SE",
         "\xff"
         "1\xff\xf0",
         "\xff"
         "1\xff\xf0",
         ""},
        {"я я typed doubled is one я, as telnet clients send it", "\xff\xffx", "\xffx", ""},
        {"яэ and яъ before a letter are text", "\xff\xfd\xfe\xff\xfa\xe0\r",
         "\xff\xfd\xfe\xff\xfa\xe0\r", ""},
        {"яъ with a client's option starts a subnegotiation: from then on it is telnet",
         "\xff\xfa\x18\xff\xf0"
         "a\xff\xf4",
         "a\x03", ""},
        {"a negotiating client is telnet, its IP is ETX",
         IAC + DO + "\x01" + "\xff\xf4" + "\xff" + "z", "\x03", IAC + WONT + "\x01"},
    };
    for (const Case &k : raw) {
        SCOPED_TRACE(k.name);
        // Starting at 0 makes the first piece empty, so a receive without bytes must change
        // nothing.
        for (qsizetype cut = 0; cut < k.in.size(); ++cut) {
            TelnetProtocol t;
            t.setRawUntilNegotiated(true);
            QByteArray answer;
            const QByteArray data = run(t, {k.in.left(cut), k.in.mid(cut)}, answer);
            EXPECT_EQ(data, k.data) << "cut at " << cut;
            EXPECT_EQ(answer, k.answer) << "cut at " << cut;
        }
    }
    // The raw setting survives a new connection; negotiation does not.
    TelnetProtocol t;
    t.setRawUntilNegotiated(true);
    QByteArray data, answer;
    t.receive(IAC + WILL + "\x1f", data, answer);
    EXPECT_TRUE(t.negotiated());
    t.reset();
    EXPECT_FALSE(t.negotiated());
    t.receive("\xff\xf4", data, answer);
    // The WILL above left no data, so the array holds just these two bytes without being cleared.
    EXPECT_EQ(data, "\xff\xf4");
    EXPECT_FALSE(t.peerSpeaksTelnet()) << "a raw я is not telnet: the output is not doubled";
}

TEST(TelnetProtocol, AnAcceptedOfferIsAgreedOnceAndItsWithdrawalAcknowledged)
{
    TelnetProtocol t;
    // Acceptance covers the peer's WILL only: in the third step below DO 1 is still refused with
    // WONT while Echo is on.
    t.acceptWill(TelnetProtocol::Echo, true);
    t.acceptWill(TelnetProtocol::SuppressGoAhead, true);
    // The steps build on each other and must run in this order on one object; the same WILL 1 gets
    // DO, then nothing, then DO again after the withdrawal.
    const struct {
        QByteArray in, answer;
        bool echoOn;
    } steps[] = {
        {IAC + WILL + "\x01" + IAC + WILL + "\x03", IAC + DO + "\x01" + IAC + DO + "\x03", true},
        {IAC + WILL + "\x01", "", true}, // a repeated offer: nothing
        {IAC + WILL + "\x05" + IAC + DO + "\x01", IAC + DONT + "\x05" + IAC + WONT + "\x01", true},
        {IAC + WONT + "\x01", IAC + DONT + "\x01", false}, // withdrawn: acknowledged
        {IAC + WONT + "\x01", "", false},
        {IAC + WILL + "\x01", IAC + DO + "\x01", true}, // offered again: agreed again
    };
    for (const auto &s : steps) {
        QByteArray data, answer;
        t.receive(s.in, data, answer);
        EXPECT_EQ(answer, s.answer) << s.in.toHex(' ').toStdString();
        EXPECT_EQ(t.willOn(TelnetProtocol::Echo), s.echoOn) << s.in.toHex(' ').toStdString();
        EXPECT_TRUE(data.isEmpty());
    }
    // No longer accepted: a new connection's offer is refused.
    t.acceptWill(TelnetProtocol::Echo, false);
    // The last step left Echo on. After the reset the same offer counts as new and is judged by
    // the changed setting.
    t.reset();
    QByteArray data, answer;
    t.receive(IAC + WILL + "\x01", data, answer);
    EXPECT_EQ(answer, IAC + DONT + "\x01");
    EXPECT_FALSE(t.willOn(TelnetProtocol::Echo));
}

TEST(TelnetProtocol, RefusalsAreOncePerConnection)
{
    TelnetProtocol t;
    QByteArray data, answer;
    t.receive("plain \xcf\xf0\r\n", data, answer);
    EXPECT_FALSE(t.peerSpeaksTelnet());
    t.receive("\xcf\xff\xff", data, answer);
    EXPECT_TRUE(t.peerSpeaksTelnet()) << "only telnet doubles a 255";
    t.receive(IAC + DO + "\x18", data, answer);
    t.receive(IAC + DO + "\x18", data, answer);
    EXPECT_EQ(answer, IAC + WONT + "\x18");
    t.reset();
    EXPECT_FALSE(t.peerSpeaksTelnet());
    // Without this the second refusal would be appended to the first and the comparison would
    // fail.
    answer.clear();
    t.receive(IAC + DO + "\x18", data, answer);
    EXPECT_EQ(answer, IAC + WONT + "\x18") << "a new connection is answered anew";
    // A command cut by the reset does not reach into the new connection.
    t.receive(IAC + DO, data, answer);
    t.reset();
    data.clear();
    // Had the pending DO survived, 18 would be taken as its option byte and only the x would be
    // data.
    t.receive("\x18x", data, answer);
    EXPECT_EQ(data, "\x18x");
}

TEST(TelnetProtocol, EscapingDoublesEvery255AndReadsBack)
{
    // The last entry shows why doubling is needed: sent as it stands, ff fd 01 would be read as a
    // DO request. Doubled, each pair of 255s gives one back and fd 01 follows as data, with no
    // answer.
    const struct {
        QByteArray data, wire;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"\xc7\xe0\xff\xe2\xea\xe0 \xef\xf0\xe8\xed\xff\xf2\xe0",
         "\xc7\xe0\xff\xff\xe2\xea\xe0 \xef\xf0\xe8\xed\xff\xff\xf2\xe0"},
        {"\xff", "\xff\xff"},
        {"\xff\xff\xfd\x01", "\xff\xff\xff\xff\xfd\x01"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TelnetProtocol::escape(c.data), c.wire);
        TelnetProtocol t;
        QByteArray data, answer;
        t.receive(c.wire, data, answer);
        EXPECT_EQ(data, c.data);
        EXPECT_EQ(answer, "");
    }
}
