/*
 * Picks a table's dump block out of text lines and turns it into bytes. FromExchange and
 * FromFileLines each settle on a candidate closing line and hand it to Collect, which walks upward
 * and checks every address. Bytes are decoded only after the full run of addresses has matched, so
 * a stray or incomplete dump ends as NotFound, not as a conversion error.
 */
#include "tables/core/TableBlock.h"

#include <algorithm>

namespace
{

const char HexDigits[] = "0123456789ABCDEF";

// Collects the block whose last data line is at index last, walking up and
// skipping short lines; never reads above lowest.
TableBlock::Block Collect(const TableInfo &table, const TableBlock::LineAt &lineAt, int lowest,
                          int last)
{
    using namespace TableBlock;
    Block block;
    QList<QByteArray> lines;
    lines.reserve(table.lines);
    int i = last;
    // Line k must carry the first address plus 16 k. T5691 has 4 lines, so going up from the last
    // the walk expects 5CA5, 5C95, 5C85 and 5C75.
    for (int k = table.lines - 1; k >= 0; --k) {
        while (i >= lowest && !IsDataLine(lineAt(i)))
            --i;
        if (i < lowest)
            return block;
        const QByteArray &line = lineAt(i);
        if (LineAddress(line) != QByteArrayView(ExpectedAddress(table, k)))
            return block;
        lines.append(line);
        --i;
    }
    // The lines were gathered from the bottom up; the bytes must follow in address order.
    std::reverse(lines.begin(), lines.end());
    QByteArray bytes;
    bytes.reserve(table.bytes);
    std::array<quint8, 16> b{};
    for (const QByteArray &line : lines) {
        if (!ParseDataBytes(line, b)) {
            block.status = Block::Status::ConversionError;
            block.badLine = line;
            return block;
        }
        bytes.append(reinterpret_cast<const char *>(b.data()), 16);
    }
    block.status = Block::Status::Valid;
    block.lines = std::move(lines);
    block.bytes = std::move(bytes);
    return block;
}

} // namespace

bool TableBlock::IsDataLine(QByteArrayView line)
{
    // A line of 61 to 68 characters counts as data here but fails ParseDataBytes, so it gives a
    // conversion error instead of being skipped.
    return line.size() > ShortLineLength;
}

QByteArrayView TableBlock::LineAddress(QByteArrayView line)
{
    return line.size() >= 5 ? line.sliced(1, 4) : QByteArrayView();
}

bool TableBlock::ParseDataBytes(QByteArrayView line, std::array<quint8, 16> &bytes)
{
    if (line.size() < FullDataLineLength)
        return false;
    for (int f = 0; f < 16; ++f) {
        // Offsets count from 0: field 0 is at 7 and 8, field 15 at 67 and 68, which is why 69
        // characters are needed.
        const int hi = TableCatalogue::HexValue(line[7 + 4 * f]);
        const int lo = TableCatalogue::HexValue(line[8 + 4 * f]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[size_t(f)] = quint8(hi * 16 + lo);
    }
    return true;
}

QByteArray TableBlock::ExpectedAddress(const TableInfo &table, int k)
{
    const int a = (table.firstAddress + 16 * k) & 0xFFFF;
    QByteArray s(4, '0');
    for (int i = 0; i < 4; ++i)
        s[i] = HexDigits[(a >> (12 - 4 * i)) & 0xF];
    return s;
}

TableBlock::Block TableBlock::FromExchange(const TableInfo &table, const LineAt &line, int lowest,
                                           int last)
{
    lowest = qMax(lowest, 0);
    while (last >= lowest && !IsDataLine(line(last)))
        --last;
    if (last < lowest)
        return {};
    return Collect(table, line, lowest, last);
}

TableBlock::Block TableBlock::FromFileLines(const TableInfo &table, const QList<QByteArray> &lines)
{
    const QByteArrayView closing(table.lastLineAddress);
    const LineAt at = [&lines](int i) -> const QByteArray & { return lines.at(i); };
    for (int i = int(lines.size()) - 1; i >= 0; --i) {
        if (!IsDataLine(lines.at(i)) || LineAddress(lines.at(i)) != closing)
            continue;
        Block b = Collect(table, at, 0, i);
        // An incomplete block lets the search go on to an earlier closing line; a conversion error
        // is returned at once and ends it.
        if (b.status != Block::Status::NotFound)
            return b;
    }
    return {};
}

QList<QByteArray> TableBlock::SplitLines(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    // A final line end does not start another line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    return lines;
}
