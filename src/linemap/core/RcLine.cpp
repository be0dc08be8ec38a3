#include "linemap/core/RcLine.h"

#include <algorithm>
#include <cstdio>

namespace linemap
{

namespace
{

// Folds ASCII letters and the Cyrillic letters of code page 1251 to upper case.
inline unsigned char FoldCase(unsigned char c)
{
    if (c >= 'a' && c <= 'z')
        return c - ('a' - 'A');
    if (c >= 0xE0)
        return c - 0x20; // а..я -> А..Я
    if (c == 0xB8)
        return 0xA8; // ё -> Ё
    return c;
}

} // namespace

QByteArray Columns(const QByteArray &line, int first, int last)
{
    return line.mid(first - 1, last - first + 1);
}

bool IsSelected(const QByteArray &line, const QByteArray &cardType)
{
    return line.size() >= kMinimumLineLength && Columns(line, 38, 43) == cardType;
}

qint64 UpperHexValue(const QByteArray &text)
{
    qint64 value = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            value = value * 16 + (c - '0');
        else if (c >= 'A' && c <= 'F')
            value = value * 16 + (c - 'A' + 10);
    }
    return value;
}

QByteArray DigitsOnly(const QByteArray &text)
{
    QByteArray digits;
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    return digits;
}

qint64 StationIndex(const QByteArray &line)
{
    const int pem = line.size() >= 2 ? static_cast<unsigned char>(line[1]) - '0' : -'0';
    return qint64(pem) * 256 + UpperHexValue(Columns(line, 5, 6));
}

QByteArray AddressHex(qint64 value)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(static_cast<quint32>(value)));
    return QByteArray(buf);
}

QByteArray ExportHeaderRow()
{
    return "EXT.\tSID\tLID\tPEM\tGROUP\tPOS.\tCIRC.\tCARD\tCLIP\tAdrCOS\tNODCOS\tDSPCOS\tAdrSTAT\t";
}

QByteArray ExportRow(const QByteArray &line)
{
    const qint64 sid = StationIndex(line);
    QByteArray row;
    row.reserve(64);
    const auto field = [&row](const QByteArray &text) {
        row += text;
        row += '\t';
    };
    field(Columns(line, 17, 20));
    field(QByteArray::number(sid));
    field(Columns(line, 5, 6));
    field(Columns(line, 2, 2));
    field(Columns(line, 25, 25));
    field(Columns(line, 29, 30));
    field(Columns(line, 33, 34));
    field(Columns(line, 10, 11));
    field(Columns(line, 60, 62) == "VMI" ? QByteArray("CLIP") : QByteArray());
    field(AdrCOS(sid));
    field(Columns(line, 70, 71));
    field(Columns(line, 76, 77));
    field(AdrSTAT(sid));
    return row;
}

std::optional<QByteArray> CosDatLine(const QByteArray &line)
{
    const QByteArray digits = DigitsOnly(Columns(line, 17, 20));
    if (digits.isEmpty())
        return std::nullopt;
    char ext[16];
    std::snprintf(ext, sizeof ext, "%.4d", digits.toInt());
    return QByteArray(ext) + '\t' + AdrCOS(StationIndex(line));
}

bool RowLessThan(const QByteArray &a, const QByteArray &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char ca = FoldCase(static_cast<unsigned char>(a[i]));
        const unsigned char cb = FoldCase(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb;
    }
    return a.size() < b.size();
}

void SortRows(QList<QByteArray> &rows)
{
    std::stable_sort(rows.begin(), rows.end(), RowLessThan);
}

QList<QByteArray> WorkbookRows(const QList<QByteArray> &lines, const QByteArray &cardType)
{
    QList<QByteArray> rows;
    for (const QByteArray &line : lines)
        if (IsSelected(line, cardType))
            rows.append(ExportRow(line));
    SortRows(rows);
    rows.prepend(ExportHeaderRow());
    return rows;
}

QList<QByteArray> CosDatLines(const QList<QByteArray> &lines, const QByteArray &cardType)
{
    QList<QByteArray> out;
    for (const QByteArray &line : lines)
        if (IsSelected(line, cardType))
            if (auto cos = CosDatLine(line))
                out.append(*cos);
    SortRows(out);
    return out;
}

} // namespace linemap
