// Exchange text as it stands on the screen: dump lines, page breaks, end
// lines, noise. The block check must never read outside the lines it is
// given and a valid block must carry exactly its table's bytes.
#include "tables/core/TableBlock.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> lines = TableBlock::SplitLines(text);
    std::array<quint8, 16> bytes{};
    for (const QByteArray &l : lines)
        if (TableBlock::ParseDataBytes(l, bytes) && !TableBlock::IsDataLine(l))
            std::abort();
    const int n = int(lines.size());
    const TableBlock::LineAt at = [&](int i) -> const QByteArray & {
        if (i < 0 || i >= n)
            std::abort();
        return lines.at(i);
    };
    for (const TableInfo &t : TableCatalogue::Tables) {
        const int lowest = n > 0 ? int(data[0]) % n : 0;
        const TableBlock::Block b = TableBlock::FromExchange(t, at, lowest, n - 1);
        if (b.valid() && (b.bytes.size() != t.bytes || b.lines.size() != t.lines))
            std::abort();
    }
    return 0;
}
