// An NMS host's bytes into the telnet option refuser: the answer is the
// same however the input is split, consists only of refusals, and refuses
// each option at most once.
#include "remote/core/TelnetRefuser.h"

#include <cstdint>
#include <cstdlib>
#include <set>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray in(reinterpret_cast<const char *>(data), qsizetype(size));
    TelnetRefuser whole;
    const QByteArray answer = whole.feed(in);

    TelnetRefuser split;
    QByteArray pieces;
    qsizetype at = 0;
    for (size_t i = 0; at < in.size(); ++i) {
        const qsizetype n = size > 0 ? data[i % size] % 7 + 1 : 1;
        pieces += split.feed(in.mid(at, n));
        at += n;
    }
    if (pieces != answer || answer.size() % 3 != 0)
        std::abort();
    std::set<std::pair<unsigned char, unsigned char>> seen;
    for (qsizetype i = 0; i < answer.size(); i += 3) {
        const auto iac = static_cast<unsigned char>(answer[i]);
        const auto verb = static_cast<unsigned char>(answer[i + 1]);
        const auto opt = static_cast<unsigned char>(answer[i + 2]);
        if (iac != TelnetRefuser::IAC ||
            (verb != TelnetRefuser::WONT && verb != TelnetRefuser::DONT) ||
            !seen.insert({verb, opt}).second)
            std::abort();
    }
    return 0;
}
