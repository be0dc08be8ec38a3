#pragma once
// The six routing tables the simulated exchange holds in its memory, and the
// trunk-group names that go with them (the sample Class.dat). pbxsim seeds
// its memory from here and the tests compare what the console reads with
// the same bytes.
//
// The contents hang together the way a real exchange's do:
//   T6251 (BB2A) digit analysis, sub-table 0 in force at the first digit:
//     0 attendant (02, 01); 1 leads on to sub-table 12; 2-5 station numbers
//     (25); 6 and 8 lead on to sub-table 5 (8 through code 82, identifier
//     C5); 7 to sub-table 20, which leads to itself on digit 0; 9 trunk
//     group 0 (0B); A an unknown code 99; B meet-me conference 1 (3C 41);
//     * and # to the facility sub-tables 10 and 11.
//     Sub-table 5: 3 leads on to 7 (20 xx 07); 4 trunk group 3 (0B xx 43).
//     Sub-table 12: # ends in trunk group 2 (0B), 0 in TIE group 4 (0C).
//   T5731 (6575) group 2: 83 31 (alternate 3, T/P call, send table 3,
//     ARNC); group 1: FF 31 (no alternate); group 3: 04 F0; group 4: 85 E1.
//   T6101 (A06C) class 0: groups 0-4, toll access, station access; class
//     1: 01 00 00 00 00 00 00 80 41 80.
//   T5691 (5C75) group 5: 37 (send table 3); group 2: C0 (send table 12);
//     group 0: 10 (send table 1).
//   T5781 (67B5) group 0: 1A 03; group 2: 09 11.
//   T6271 (C72A) send table 1: 11 50 60 70; table 3: 10 31 32 70; table
//     12: 1D 2F 3E 8B 84 D7 D6 70.
//   Class.dat: group 0 "Central", 1 "Airport", 2 "South", 3 "North",
//     4 "TIE Main"; groups 5-63 without a name.
// Every other byte of the six ranges is 0.

#include <QByteArray>
#include <QtGlobal>

class ExchangeMemory;

namespace TablesFixture
{

struct Table {
    const char *name;
    quint16 first;
    int bytes;
};

inline constexpr Table Tables[] = {
    {"T6251", 0xBB2A, 3072}, {"T5731", 0x6575, 128}, {"T6101", 0xA06C, 160},
    {"T5691", 0x5C75, 64},   {"T6271", 0xC72A, 128}, {"T5781", 0x67B5, 128},
};

// Table i's bytes (i in the order above, the console's list order).
QByteArray Bytes(int i);

// Writes the six tables into memory.
void Seed(ExchangeMemory &memory);

// The sample Class.dat: 64 lines, CR LF.
QByteArray ClassDat();

} // namespace TablesFixture
