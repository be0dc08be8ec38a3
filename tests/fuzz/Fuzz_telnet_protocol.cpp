// A peer's bytes into the telnet layer: data and answers are the same
// however the input is split; the answers are only refusals, each option at
// most once per verb (or, with echo and go-ahead accepted, agreements to
// those); the data is never longer than the input; a raw caller that never
// negotiates is never answered; and data escaped for the wire reads back as
// itself.
#include "telnet/core/TelnetProtocol.h"

#include <cstdint>
#include <cstdlib>
#include <set>

namespace
{
// Bytes that mean something to the layer, so that commands are common.
const unsigned char Dense[] = {0xff, 0xff, 0xfd, 0xfe, 0xfb, 0xfc, 0xfa, 0xf0,
                               0xf4, 0xf1, '\r', '\0', '\n', 'a',  0x18, 0x01};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // Byte 0: whether the rest is read through the dense alphabet, whether
    // the peer is a listener's caller (raw until it negotiates), whether the
    // host's echo and go-ahead offers are accepted.
    QByteArray in;
    for (size_t i = 1; i < size; ++i)
        in += char(data[0] & 1 ? Dense[data[i] % sizeof Dense] : data[i]);
    const bool raw = data[0] & 2, accept = data[0] & 4;
    auto setUp = [&](TelnetProtocol &t) {
        t.setRawUntilNegotiated(raw);
        t.acceptWill(TelnetProtocol::Echo, accept);
        t.acceptWill(TelnetProtocol::SuppressGoAhead, accept);
    };

    TelnetProtocol whole;
    setUp(whole);
    QByteArray wholeData, answer;
    whole.receive(in, wholeData, answer);
    if (raw && !whole.negotiated() && !answer.isEmpty())
        std::abort();

    TelnetProtocol split;
    setUp(split);
    QByteArray splitData, splitAnswer;
    qsizetype at = 0;
    for (size_t i = 0; at < in.size(); ++i) {
        const qsizetype n = data[i % size] % 7 + 1;
        split.receive(in.mid(at, n), splitData, splitAnswer);
        at += n;
    }
    if (splitData != wholeData || splitAnswer != answer || wholeData.size() > in.size() ||
        answer.size() % 3 != 0)
        std::abort();
    std::set<std::pair<unsigned char, unsigned char>> seen;
    for (qsizetype i = 0; i < answer.size(); i += 3) {
        const auto iac = static_cast<unsigned char>(answer[i]);
        const auto verb = static_cast<unsigned char>(answer[i + 1]);
        const auto opt = static_cast<unsigned char>(answer[i + 2]);
        const bool agreed =
            accept && (opt == TelnetProtocol::Echo || opt == TelnetProtocol::SuppressGoAhead);
        if (iac != TelnetProtocol::IAC ||
            (verb != TelnetProtocol::WONT && verb != TelnetProtocol::DONT &&
             !(agreed && verb == TelnetProtocol::DO)) ||
            (!agreed && !seen.insert({verb, opt}).second))
            std::abort();
    }

    // Escaped data reads back unchanged, but for the NUL that follows a CR.
    QByteArray expected;
    bool afterCr = false;
    for (char c : in) {
        if (!(afterCr && c == '\0'))
            expected += c;
        afterCr = !(afterCr && c == '\0') && c == '\r';
    }
    TelnetProtocol back;
    QByteArray backData, backAnswer;
    back.receive(TelnetProtocol::escape(in), backData, backAnswer);
    if (backData != expected || !backAnswer.isEmpty() ||
        back.peerSpeaksTelnet() != in.contains(char(TelnetProtocol::IAC)))
        std::abort();
    return 0;
}
