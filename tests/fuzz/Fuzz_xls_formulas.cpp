// The formulas of an .xls workbook stream: the bytes as the whole stream,
// and as the records of the first worksheet behind well-formed globals.
#include "operations/core/DirectoryWorkbook.h"

#include <cstdint>
#include <cstdlib>

namespace
{

QByteArray record(quint16 type, const QByteArray &data)
{
    QByteArray r;
    r += char(type & 0xFF);
    r += char(type >> 8);
    r += char(data.size() & 0xFF);
    r += char(data.size() >> 8);
    return r + data;
}

void check(const DirectoryWorkbook::XlsFormulas &f)
{
    if (!f.error.isEmpty() && (!f.columnB.isEmpty() || !f.rows.isEmpty()))
        std::abort();
    for (qsizetype i = 0; i < f.columnB.size(); ++i)
        if (f.columnB[i].row < 1 || f.columnB[i].text.isEmpty() ||
            f.columnB[i].text.size() > DirectoryWorkbook::MaxCellLength ||
            (i > 0 && f.columnB[i].row < f.columnB[i - 1].row))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    check(DirectoryWorkbook::ReadXlsFormulas(bytes));

    const QByteArray bof = record(0x0809, QByteArray("\x00\x06\x10\x00", 4) + QByteArray(12, 0));
    const QByteArray eof = record(0x000A, {});
    QByteArray globals = bof;
    const qsizetype sheetAt = bof.size() + 4 + 8 + eof.size();
    QByteArray bound(8, 0);
    for (int i = 0; i < 4; ++i)
        bound[i] = char(sheetAt >> (8 * i));
    globals += record(0x0085, bound) + eof;
    check(DirectoryWorkbook::ReadXlsFormulas(globals + bof + bytes + eof));

    // The bytes as records of the kinds the reader looks at: a byte picks
    // the kind, the next the length, the data follows.
    static const quint16 kinds[] = {0x0006, 0x0207, 0x003C, 0x0809, 0x000A, 0x04BC, 0x0203};
    QByteArray records;
    for (size_t i = 0; i + 2 <= size;) {
        const quint16 kind = kinds[data[i] % 7];
        const size_t length = qMin<size_t>(data[i + 1] % 40, size - i - 2);
        records += record(kind, bytes.mid(qsizetype(i + 2), qsizetype(length)));
        i += 2 + length;
    }
    check(DirectoryWorkbook::ReadXlsFormulas(globals + bof + records + eof));
    return 0;
}
