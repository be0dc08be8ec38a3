/*
 * Turns text into upper-case hex and back by XORing each byte with a table that repeats every 12
 * bytes. Both directions count bytes from 1 and must stay in step.
 */
#include "settings/core/PasswordScrambler.h"

namespace
{

constexpr std::array<quint8, 12> Table = {0x5A, 0x3C, 0x91, 0x0F, 0xC7, 0x66,
                                          0x2B, 0xE4, 0x78, 0xB3, 0x1D, 0xA9};

// Anything but 0-9 counts as a letter digit: "A" is 10, and so on.
int digitValue(char c)
{
    const int code = uchar(c);
    return (c >= '0' && c <= '9') ? code - '0' : code - 55;
}

} // namespace

QByteArray ScrambleText(const QByteArray &text)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(2 * text.size());
    for (qsizetype i = 1; i <= text.size(); ++i) {
        // The twelfth byte wraps to Table[0]. "A" comes first: 0x41 ^ 0x3C = 0x7D, written "7D".
        const quint8 v = quint8(uchar(text[i - 1]) ^ Table[size_t(i % 12)]);
        out.append(hex[v >> 4]);
        out.append(hex[v & 0x0F]);
    }
    return out;
}

QByteArray UnscrambleText(const QByteArray &scrambled)
{
    QByteArray out;
    out.reserve(scrambled.size() / 2);
    for (qsizetype i = 1; i < scrambled.size(); i += 2) {
        const int v = 16 * digitValue(scrambled[i - 1]) + digitValue(scrambled[i]);
        // i = 1, 3, 5 gives k = 1, 2, 3, the scrambler's count.
        const qsizetype k = (i + 1) / 2;
        out.append(char((v ^ Table[size_t(k % 12)]) & 0xFF));
    }
    return out;
}
