/*
 * Turns the exchange's trunk sending tables into display text, and send-table text back into
 * instructions. The table readers fetch their bytes through At, so a table shorter than expected
 * reads as zeros instead of failing. SendTableText writes one send table as hexadecimal pairs, and
 * DecodeSendTableText parses that same fixed layout and hands each byte to DecodeInstruction.
 * Nothing is kept between calls, so they can be made in any order.
 */
#include "tables/core/SendTables.h"

namespace
{

// A byte outside the table reads as 0, which Stn reports as send table 0 and DecodeInstruction as
// an empty instruction.
quint8 At(const QByteArray &table, int i)
{
    return i >= 0 && i < table.size() ? quint8(table[i]) : 0;
}

// Takes both letter cases but only ASCII characters; -1 marks anything else, so the caller must
// test it before combining digits.
int HexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

const QString Invalid = QStringLiteral("Invalid Value");

} // namespace

int SendTables::Stn(const QByteArray &t5691, int g)
{
    // Byte 0x5A gives send table 5; the low half is dropped.
    return At(t5691, g) >> 4;
}

SendTables::AdditionalDigit SendTables::Additional(const QByteArray &t5781, int g, int position)
{
    // Two bytes per group: group 3, position 1 is byte 7. The position is not checked, so 2 would
    // read the next group's first digit.
    const quint8 b = At(t5781, 2 * g + position);
    // Byte 0x1A gives "MD" and "A"; 0x0A gives "No MD" and "A".
    return {(b & 0x10) ? QStringLiteral("MD") : QStringLiteral("No MD"),
            QString::number(b & 0x0F, 16).toUpper()};
}

QString SendTables::SendTableText(const QByteArray &t6271, int t)
{
    QString text;
    // Each byte adds exactly three characters, the last pair's blank included, so table 2 (bytes
    // 16 to 23) becomes 24 characters. DecodeSendTableText depends on that spacing.
    for (int k = 0; k < InstructionsPerTable; ++k)
        text += QStringLiteral("%1 ").arg(At(t6271, 8 * t + k), 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

SendTables::Instruction SendTables::DecodeInstruction(quint8 byte)
{
    const int n = byte & 0x0F;
    const QString num = QString::number(n);
    // The high half picks the instruction and n qualifies it: 0x31 is "Send Digit" with digit 1.
    switch (byte >> 4) {
    case 0x0:
        return {};
    case 0x1: {
        static const char *const pauses[] = {"No Pause",
                                             "Wait for Tone 1 or Timeout 1",
                                             "Wait for Tone 2 or Timeout 2",
                                             "Wait for Tone 3 or Timeout 3",
                                             "Wait for Tone 4 or Timeout 4",
                                             "Wait for Timeout 1",
                                             "Wait for Timeout 2",
                                             "Ivalid Digit - Route to Inter"};
        // Bit 3 is the block flag and the low three bits pick the pause, so the index stays within
        // the eight texts: 0x1A gives "Block=1" and "Wait for Tone 2 or Timeout 2".
        return {QStringLiteral("Pause-Wait for Tone or Timeout"),
                QString::fromLatin1((n & 8) ? "Block=1  " : "Block=0  ") +
                    QString::fromLatin1(pauses[n & 7])};
    }
    case 0x2:
        // Counted from 1 in the text: 0x20 reads as digit 1.
        return {QStringLiteral("Send Access Code Digit"),
                QString::number(n + 1) + " Digit from Access Code"};
    case 0x3: {
        // Values 14 and 15 are the keys * and #; 10 to 13 show as A to D.
        const QString digit = n == 14   ? QStringLiteral("*")
                              : n == 15 ? QStringLiteral("#")
                                        : QString::number(n, 16).toUpper();
        return {QStringLiteral("Send Digit"), "Digit to Be Sent = " + digit};
    }
    case 0x4:
        return {QStringLiteral("Send Specified Number Digit"), "DS Digit Position = " + num};
    case 0x5:
        return {QStringLiteral("Start Sending Number Digits"),
                "Position of the First Digit to Be Sent Out = " + num};
    case 0x6:
        return {QStringLiteral("Proceed Sending"), {}};
    case 0x7: {
        static const char *const ends[] = {"End (Stop Sending)",
                                           "Stop Message Sending and Continue in DTMF",
                                           "Stop Sending, Report Ext. Free + Answer"};
        // The range test must come before the lookup, as n can reach 15 and there are three texts.
        return {QStringLiteral("End"), n <= 2 ? QString::fromLatin1(ends[n]) : Invalid};
    }
    case 0x8: {
        // Data 0 and 1 name a T5781 position, 8 to 15 an EDB table; 2 to 7 keep the invalid text.
        QString value = Invalid;
        if (n <= 1)
            value = "Send Add. Digit Difined in T5781 from Pos. " + num;
        else if (n >= 8)
            value = "Send Add. Digit Difined in EDB Table " + num;
        return {QStringLiteral("Send Additional Digits"), value};
    }
    case 0x9:
        return {QStringLiteral("Ring or Rering"), n == 0    ? QStringLiteral("Ring")
                                                  : n == 15 ? QStringLiteral("Rering")
                                                            : Invalid};
    case 0xA: {
        static const char *const callers[] = {"Phocon Etension", "FVM Extension", "Service Phone",
                                              "TIE Trunk (DP or DTMF)"};
        return {QStringLiteral("Calling Number sending"),
                n <= 3 ? QString::fromLatin1(callers[n]) : Invalid};
    }
    case 0xB:
        return {QStringLiteral("End of Calling Number Sending"), {}};
    case 0xC:
        return {QStringLiteral("FVM Calling Number Sending"), {}};
    case 0xD:
        return {QStringLiteral("Called Number Sending"),
                n <= 6 ? "Number of Digits Called Number = " + num : Invalid};
    case 0xE:
        return {QStringLiteral("Access Code or Personal Access Code Sending"), {}};
    // Reached only by high half 0xF, the one value without a case of its own.
    default:
        return {QStringLiteral("Account Code or Personal Code Digits Sending"), {}};
    }
}

bool SendTables::DecodeSendTableText(const QString &text,
                                     std::array<Instruction, InstructionsPerTable> &instructions)
{
    // Parsed into a local array first, so the caller's instructions stay untouched when a later
    // pair turns out bad.
    std::array<quint8, InstructionsPerTable> bytes{};
    for (int k = 0; k < InstructionsPerTable; ++k) {
        // The last pair needs index 22, so 23 characters are enough and the closing blank may be
        // missing. The characters between pairs are not checked.
        if (3 * k + 1 >= text.size())
            return false;
        const int hi = HexDigit(text.at(3 * k));
        const int lo = HexDigit(text.at(3 * k + 1));
        if (hi < 0 || lo < 0)
            return false;
        bytes[size_t(k)] = quint8(hi * 16 + lo);
    }
    for (int k = 0; k < InstructionsPerTable; ++k)
        instructions[size_t(k)] = DecodeInstruction(bytes[size_t(k)]);
    return true;
}
