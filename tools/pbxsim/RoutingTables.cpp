#include "RoutingTables.h"

#include "ExchangeMemory.h"

void RoutingTables::seed(ExchangeMemory &memory)
{
    // An exchange without routing data holds zeros in these ranges; decoders
    // then show empty tables rather than noise from the background pattern.
    for (const Range &t : Tables)
        for (int a = t.first; a <= t.last; ++a)
            memory.setByte(quint16(a), 0);
}
