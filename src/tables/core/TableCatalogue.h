#pragma once
// The six routing tables the "Tables" page reads out of exchange memory.
//
// Each table is a whole number of 16-byte dump lines. The exchange prints a
// range with "gr cd1 FIRST LAST." and closes it with a "**RC ... E0" line;
// the console knows a table's block by the address of its last dump line.
// The row index is the table's index everywhere on the page (LBtables).
//
// The command is one text: what is sent (up to and including the first
// ".") followed directly by the title shown in status panel 7.

#include <QByteArray>
#include <array>

struct TableInfo {
    const char *name;     // the first five characters of the list item
    const char *itemText; // the LBtables item
    const char *command;  // "gr cd1 FIRST LAST." + title
    const char *lastLineAddress;
    int lines;
    int bytes;
    int timeoutFactor;  // ticks per second of the "Idle TimeOut (sec)" field
    int defaultTimeout; // ticks, when that field is empty
    quint16 firstAddress;
    quint16 lastAddress;
};

namespace TableCatalogue
{

enum Index { T6251 = 0, T5731 = 1, T6101 = 2, T5691 = 3, T6271 = 4, T5781 = 5 };

inline constexpr int Count = 6;
inline constexpr int BytesPerLine = 16;
// The largest table: TableArray holds this many bytes.
inline constexpr int MaxBytes = 3072;

// The T6271 default time-out is 60 ticks although its factor is 2: the
// exchange's own figure, kept.
inline constexpr std::array<TableInfo, Count> Tables{{
    {"T6251", "T6251 - DIGIT ANALYSIS ACCESS CODE TRANSLATION TABLE",
     "gr cd1 bb2a c729.Table T6251", "C71A", 192, 3072, 24, 480, 0xBB2A, 0xC729},
    {"T5731", "T5731 - TRUNK GROUP ALTERNATE TRUNK GROUP AND SEND TABLE NUMBER",
     "gr cd1 6575 65f4.Table T5731", "65E5", 8, 128, 2, 40, 0x6575, 0x65F4},
    {"T6101", "T6101 - DAY DISPLAYABLE CLASS OF SERVICE TABLE", "gr cd1 A06C A10B.Table T6101",
     "A0FC", 10, 160, 3, 60, 0xA06C, 0xA10B},
    {"T5691", "T5691 - TRUNK GROUP SEND TABLE NUMBER", "gr cd1 5C75 5CB4.Table T5691", "5CA5", 4,
     64, 2, 40, 0x5C75, 0x5CB4},
    {"T6271", "T6271 - SENDING INSTRUCTION TABLE", "gr cd1 C72A C7A9.Table T6271", "C79A", 8, 128,
     2, 60, 0xC72A, 0xC7A9},
    {"T5781", "T5781 - SEND ADDITIONAL DIGITS", "gr cd1 67B5 6834.Table T5781", "6825", 8, 128, 2,
     40, 0x67B5, 0x6834},
}};

constexpr int HexValue(char c)
{
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : -1;
}

constexpr int Hex4(const char *s)
{
    return HexValue(s[0]) * 4096 + HexValue(s[1]) * 256 + HexValue(s[2]) * 16 + HexValue(s[3]);
}

// The address inside the command text, at offset at (after "gr cd1 ").
constexpr int CommandAddress(const char *command, int at)
{
    return Hex4(command + at);
}

constexpr bool Consistent(const TableInfo &t)
{
    return t.lines * BytesPerLine == t.bytes && t.bytes <= MaxBytes &&
           t.lastAddress - t.firstAddress + 1 == t.bytes &&
           Hex4(t.lastLineAddress) == t.lastAddress - 15 &&
           CommandAddress(t.command, 7) == t.firstAddress &&
           CommandAddress(t.command, 12) == t.lastAddress && t.command[16] == '.';
}

constexpr bool AllConsistent()
{
    for (const TableInfo &t : Tables)
        if (!Consistent(t))
            return false;
    return true;
}

static_assert(AllConsistent(), "a table's lines, bytes and addresses disagree");

inline const TableInfo &Info(int index)
{
    return Tables[size_t(index)];
}

// The command part that is sent: "gr cd1 bb2a c729.".
QByteArray CommandToSend(int index);
// The title shown while the read runs: "Table T6251".
QByteArray Title(int index);
// Index of a table by its name, -1 when unknown.
int IndexOf(const QByteArray &name);

} // namespace TableCatalogue
