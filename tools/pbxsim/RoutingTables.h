#pragma once
// The six routing tables that the console reads from exchange memory, with
// their address ranges. At start-up they hold the sample routing data of
// TablesFixture; --load-dump can replace it with tables saved by a console.

#include <QtGlobal>

class ExchangeMemory;

namespace RoutingTables
{

struct Range {
    const char *name;
    quint16 first;
    quint16 last;
};

inline constexpr Range Tables[] = {
    {"T6251", 0xBB2A, 0xC729}, {"T5731", 0x6575, 0x65F4}, {"T6101", 0xA06C, 0xA10B},
    {"T5691", 0x5C75, 0x5CB4}, {"T6271", 0xC72A, 0xC7A9}, {"T5781", 0x67B5, 0x6834},
};

// Writes the start-up contents of the six tables.
void seed(ExchangeMemory &memory);

} // namespace RoutingTables
