// Bytes typed at the simulated exchange.
#include "Exchange.h"
#include "ExchangeMemory.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ExchangeMemory memory;
    ExchangeOptions options;
    // The first byte picks a setting from 0 to 3 and is still sent as input below; empty input has
    // no such byte.
    options.garbageEvery = size > 0 ? data[0] % 4 : 0;
    Exchange exchange(memory, options);
    exchange.receive(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    // Takes the output in pieces until none is left, so reading it back is exercised too.
    while (!exchange.output().isEmpty())
        (void)exchange.output().take(4096);
    return 0;
}
