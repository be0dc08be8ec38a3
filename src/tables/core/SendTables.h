#pragma once
// What the exchange sends out on a trunk: T5691 gives each trunk group a
// send table number (STN, the byte's high 4 bits), T5781 two additional
// digits per group (bit 4 the missing-digits indicator, the low 4 bits the
// digit), T6271 the 16 send tables of 8 instruction bytes (high 4 bits the
// instruction, low 4 bits its data).

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>

namespace SendTables
{

inline constexpr int Groups = 64;
inline constexpr int SendTableCount = 16;
inline constexpr int InstructionsPerTable = 8;

// T5691: group g's send table number.
int Stn(const QByteArray &t5691, int g);

// T5781: the indicator ("MD" / "No MD") and the digit (one upper-case
// hexadecimal digit) of group g's additional digit at position 0 or 1.
struct AdditionalDigit {
    QString indicator, digit;
};
AdditionalDigit Additional(const QByteArray &t5781, int g, int position);

// T6271: send table t as its 8 bytes, each two upper-case hexadecimal
// digits and a blank ("10 31 32 70 00 00 00 00 ").
QString SendTableText(const QByteArray &t6271, int t);

struct Instruction {
    QString instruction; // "Send Instruction"
    QString value;       // "Value of Data"
};
Instruction DecodeInstruction(quint8 byte);

// Decodes a send table's text as SendTableText writes it: characters
// 3k + 1 and 3k + 2 are instruction k. False (nothing decoded) unless the
// text holds all 8 hexadecimal pairs there.
bool DecodeSendTableText(const QString &text,
                         std::array<Instruction, InstructionsPerTable> &instructions);

} // namespace SendTables
