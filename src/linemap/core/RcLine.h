#pragma once
// Linemap reads the PBX's RC file, a fixed-column text dump of the extension
// configuration, and turns the lines of one line-card type into service files.
// This header is the line model: which lines are taken, the fields by column,
// the station index (SID) and the PBX memory cells derived from it, the
// 13-field export row of the workbook and the Cos.dat line that the console
// loads at start-up. Everything here is a pure function of bytes (code page
// 1251, as the exchange writes them).
//
// Columns are 1-based as an operator reads them off the dump:
//   2 PEM, 5-6 LID, 10-11 CARD, 17-20 EXT., 25 GROUP, 29-30 POS., 33-34 CIRC.,
//   38-43 card type, 60-62 "VMI" marker, 70-71 NODCOS, 76-77 DSPCOS.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

namespace linemap
{

// Lines shorter than this are headings, separators or truncated entries.
constexpr int kMinimumLineLength = 77;
constexpr int kExportFieldCount = 13;
// PBX memory: class-of-service cells start at 2200h, status cells at CF29h.
constexpr qint64 kCosBase = 0x2200;
constexpr qint64 kStatusBase = 0xCF29;

// Characters first..last (1-based, inclusive) of a line; columns past its end
// are simply missing.
QByteArray Columns(QByteArrayView line, int first, int last);

// A line is exported when it is long enough and columns 38-43 equal the whole
// card-type text, case and all. Only a 6-character card type can match, so an
// empty one selects nothing.
bool IsSelected(QByteArrayView line, const QByteArray &cardType);

// Value of the upper-case hexadecimal digits of a text, left to right; every
// other character (lower-case letters too) is skipped, as the exchange's own
// tools read LIDs.
qint64 UpperHexValue(QByteArrayView text);

// SID = (code of column 2 - code of '0') * 256 + hex value of columns 5-6.
// A non-digit in column 2 still gives a number; no check is made.
qint64 StationIndex(QByteArrayView line);

// Upper-case hexadecimal of at least 4 digits. A negative value (only from a
// control character in column 2) is shown as its 32-bit two's complement.
QByteArray AddressHex(qint64 value);
inline QByteArray AdrCOS(qint64 sid)
{
    return AddressHex(sid + kCosBase);
}
inline QByteArray AdrSTAT(qint64 sid)
{
    return AddressHex(sid + kStatusBase);
}

// "EXT.\tSID\t...\tAdrSTAT\t": the 13 column names, each followed by a TAB.
QByteArray ExportHeaderRow();

// The 13 fields of a selected line, each followed by a TAB.
QByteArray ExportRow(QByteArrayView line);

// "%.4d" of the digits of columns 17-20, a TAB and AdrCOS; nothing when those
// columns hold no digit.
std::optional<QByteArray> CosDatLine(QByteArrayView line);

// Text order ignoring letter case, byte by byte (TAB < blank < digits), so
// EXT. values with different leading blanks sort by the blanks first.
bool RowLessThan(const QByteArray &a, const QByteArray &b);
// Stable, so rows differing only in letter case keep their file order.
void SortRows(QList<QByteArray> &rows);

// The selected lines' export rows, sorted, after the header row.
QList<QByteArray> WorkbookRows(const QList<QByteArray> &lines, const QByteArray &cardType);
// The selected lines' Cos.dat lines, sorted.
QList<QByteArray> CosDatLines(const QList<QByteArray> &lines, const QByteArray &cardType);

} // namespace linemap
