// A table file (or any text the operator points "From File" at) and
// Class.dat: the block found is always a whole table; the names always
// come as 64 slots.
#include "tables/core/TableBlock.h"
#include "tables/core/TrunkGroupNames.h"

#include <cstdint>
#include <cstdlib>

namespace
{

// A valid T5691 file with the input written over part of it, so that the
// near-valid cases are reached as well as the random ones.
QByteArray SpliceIntoValidFile(const uint8_t *data, size_t size)
{
    QByteArray text;
    for (int k = 0; k < 4; ++k) {
        QByteArray line(69, ' ');
        line.replace(1, 4, TableBlock::ExpectedAddress(TableCatalogue::Info(3), k));
        for (int i = 0; i < 16; ++i)
            line.replace(7 + 4 * i, 2, "5A");
        text += line + "\r\n";
    }
    const qsizetype at = size > 0 ? data[0] * qsizetype(text.size()) / 256 : 0;
    for (size_t i = 1; i < size && at + qsizetype(i) - 1 < text.size(); ++i)
        text[at + qsizetype(i) - 1] = char(data[i]);
    return text;
}

void Check(const QByteArray &text)
{
    const QList<QByteArray> lines = TableBlock::SplitLines(text);
    for (const TableInfo &t : TableCatalogue::Tables) {
        const TableBlock::Block b = TableBlock::FromFileLines(t, lines);
        if (b.valid() &&
            (b.bytes.size() != t.bytes || b.lines.size() != t.lines ||
             TableBlock::LineAddress(b.lines.last()) != QByteArrayView(t.lastLineAddress)))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    Check(text);
    Check(SpliceIntoValidFile(data, qMin<size_t>(size, 8)));
    TrunkGroupNames names;
    names.loadFromText(text);
    if (names.names().size() != TrunkGroupNames::Count || !names.name(64).isEmpty())
        std::abort();
    return 0;
}
