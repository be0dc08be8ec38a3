/*
 * Turns fixed-column lines into sorted, tab-separated export rows and Cos.dat lines. WorkbookRows
 * and CosDatLines filter with IsSelected, build one text per line from ColumnsView and
 * StationIndex, and hand the list to SortRows. ColumnsView turns the 1-based columns into byte
 * offsets for both. No state is kept between calls.
 */
#include "linemap/core/RcLine.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace linemap
{

namespace
{

// Folds ASCII letters and the Cyrillic letters of code page 1251 to upper case.
inline unsigned char FoldCase(unsigned char c)
{
    if (c >= 'a' && c <= 'z')
        return c - ('a' - 'A');
    // In code page 1251 the range 0xE0..0xFF sits exactly 0x20 above 0xC0..0xDF, but ё lies
    // outside that run and needs its own case below.
    if (c >= 0xE0)
        return c - 0x20; // а..я -> А..Я
    if (c == 0xB8)
        return 0xA8; // ё -> Ё
    return c;
}

// Columns first..last without copying them.
inline QByteArrayView ColumnsView(QByteArrayView line, int first, int last)
{
    // Both ends are clamped so that sliced() gets a range inside the line: columns 38-43 of a
    // 40-byte line give from 37, to 40 and three bytes, those of a 10-byte line an empty view.
    const qsizetype from = std::min<qsizetype>(first - 1, line.size());
    const qsizetype to = std::min<qsizetype>(last, line.size());
    return line.sliced(from, std::max<qsizetype>(to - from, 0));
}

} // namespace

QByteArray Columns(QByteArrayView line, int first, int last)
{
    return ColumnsView(line, first, last).toByteArray();
}

bool IsSelected(QByteArrayView line, const QByteArray &cardType)
{
    // The minimum length is also the last column ExportRow reads, so a selected line has all its
    // fields in full.
    return line.size() >= kMinimumLineLength && ColumnsView(line, 38, 43) == cardType;
}

qint64 UpperHexValue(QByteArrayView text)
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

qint64 StationIndex(QByteArrayView line)
{
    // The cast keeps bytes from 0x80 up positive, and a line without column 2 counts as code 0.
    // With '1' in column 2 and "2A" in columns 5-6 the result is 256 + 42 = 298, from which AdrCOS
    // makes 232A and AdrSTAT D053.
    const int pem = line.size() >= 2 ? static_cast<unsigned char>(line[1]) - '0' : -'0';
    return qint64(pem) * 256 + UpperHexValue(ColumnsView(line, 5, 6));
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

QByteArray ExportRow(QByteArrayView line)
{
    const qint64 sid = StationIndex(line);
    QByteArray row;
    row.reserve(64);
    const auto field = [&row](QByteArrayView text) {
        row.append(text);
        row.append('\t');
    };
    const auto columns = [&line](int first, int last) { return ColumnsView(line, first, last); };
    field(columns(17, 20));
    field(QByteArray::number(sid));
    field(columns(5, 6));
    field(columns(2, 2));
    field(columns(25, 25));
    field(columns(29, 30));
    field(columns(33, 34));
    field(columns(10, 11));
    // An empty field still gets its TAB; without it the following cells would move one column to
    // the left.
    field(columns(60, 62) == "VMI" ? "CLIP" : "");
    field(AdrCOS(sid));
    field(columns(70, 71));
    field(columns(76, 77));
    field(AdrSTAT(sid));
    return row;
}

std::optional<QByteArray> CosDatLine(QByteArrayView line)
{
    int value = 0;
    // Tells "0000", which yields a line, from four blanks, which yield none; value is 0 in both
    // cases.
    bool any = false;
    for (char c : ColumnsView(line, 17, 20))
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            any = true;
        }
    if (!any)
        return std::nullopt;
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%.4d\t", value);
    return QByteArray(text, n) + AdrCOS(StationIndex(line));
}

bool RowLessThan(const QByteArray &a, const QByteArray &b)
{
    // Unsigned bytes put Cyrillic letters after ASCII; plain char may be signed and would put them
    // first.
    const auto *pa = reinterpret_cast<const unsigned char *>(a.constData());
    const auto *pb = reinterpret_cast<const unsigned char *>(b.constData());
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (pa[i] == pb[i])
            continue;
        const unsigned char ca = FoldCase(pa[i]);
        const unsigned char cb = FoldCase(pb[i]);
        if (ca != cb)
            return ca < cb;
    }
    return a.size() < b.size();
}

void SortRows(QList<QByteArray> &rows)
{
    // Rows of a long RC file mostly differ in their first bytes (the EXT.
    // field). Sorting on a folded 8-byte prefix kept beside the row index
    // stays in the cache; only rows with equal prefixes are compared whole.
    // Padding a short row with zeros orders it as RowLessThan does.
    struct Key {
        quint64 prefix;
        qsizetype index;
    };
    std::vector<Key> keys(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const auto *p = reinterpret_cast<const unsigned char *>(rows[i].constData());
        const qsizetype n = std::min<qsizetype>(rows[i].size(), 8);
        quint64 prefix = 0;
        // The first byte ends up in the highest bits, so comparing two prefixes as numbers
        // compares their bytes from left to right.
        for (qsizetype k = 0; k < 8; ++k)
            prefix = (prefix << 8) | (k < n ? FoldCase(p[k]) : 0);
        keys[i] = {prefix, i};
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [&all = std::as_const(rows)](const Key &a, const Key &b) {
                         if (a.prefix != b.prefix)
                             return a.prefix < b.prefix;
                         return RowLessThan(all[a.index], all[b.index]);
                     });
    QList<QByteArray> sorted;
    sorted.reserve(rows.size());
    // Rows may be moved only now, since the comparison above reads them through their index; each
    // index occurs once.
    for (const Key &k : keys)
        sorted.append(std::move(rows[k.index]));
    rows = std::move(sorted);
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
    // Padding to four digits makes the text order follow the number; duplicates are kept.
    SortRows(out);
    return out;
}

} // namespace linemap
