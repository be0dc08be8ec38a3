// telnet.ini: any file reads, and what a save writes reads back the same.
#include "common/core/TextUtils.h"
#include "telnet/core/TelnetIni.h"

#include <cstdint>
#include <cstdlib>

// Decodes the input, encodes the rows and decodes the result, then compares the two readings.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<TelnetEntry> rows = DecodeTelnetIni(bytes);
    QByteArray out;
    int bad = 0;
    if (!EncodeTelnetIni(rows, out, bad)) {
        // A refused save must name a row by its 1-based number and leave the output empty.
        if (bad < 1 || bad > rows.size() || !out.isEmpty())
            std::abort();
        return 0;
    }
    // Rows lacking a name or an IPv4 host must be missing from the second reading.
    QList<TelnetEntry> kept;
    for (const TelnetEntry &r : rows)
        if (!r.name.isEmpty() && IsIPv4Address(r.host))
            kept << r;
    if (DecodeTelnetIni(out) != kept)
        std::abort();
    return 0;
}
