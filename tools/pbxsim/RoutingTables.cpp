#include "RoutingTables.h"

#include "ExchangeMemory.h"
#include "TablesFixture.h"

void RoutingTables::seed(ExchangeMemory &memory)
{
    // The sample routing data: consistent tables that the console can read
    // and decode (see TablesFixture.h).
    TablesFixture::Seed(memory);
}
