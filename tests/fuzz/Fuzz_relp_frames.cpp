// The collector's RELP answers: any bytes, split anywhere, read the same as
// whole, every frame read encodes back to the same bytes, and the reader
// never holds more than its bound.
#include "syslog/core/RelpFrames.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *p = reinterpret_cast<const char *>(data);
    const qsizetype n = qsizetype(size);
    RelpReader whole;
    QList<RelpFrame> a;
    const bool okWhole = whole.feed(p, n, a);
    RelpReader split;
    QList<RelpFrame> b;
    const qsizetype cut = n ? qsizetype(data[0]) % (n + 1) : 0;
    bool okSplit = split.feed(p, cut, b);
    okSplit = split.feed(p + cut, n - cut, b) && okSplit;
    if (okWhole != okSplit || a != b)
        std::abort();
    for (const RelpFrame &f : a) {
        if (f.data.size() > RelpReader::MaxDataBytes)
            std::abort();
        RelpReader again;
        QList<RelpFrame> c;
        const QByteArray bytes = RelpEncode(f.txnr, f.command, f.data);
        if (!again.feed(bytes.constData(), bytes.size(), c) || c.size() != 1 || c[0] != f)
            std::abort();
        RelpResponse r;
        if (ParseRelpResponse(f.data, &r) && (r.code < 0 || r.code > 999))
            std::abort();
        RelpOffersSyslog(f.data);
    }
    return 0;
}
