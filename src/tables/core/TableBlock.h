#pragma once
// Finding a table's block among text lines, and checking it before it is
// believed.
//
// The exchange prints memory as dump lines; positions count from 1:
//   1 not used, 2-5 the address of the line's first byte (four upper-case
//   hexadecimal digits), 6-7 not used, then the 16 bytes as two hexadecimal
//   digits at 8, 12, 16, ..., 68.
// A line longer than 60 characters is a data line; shorter lines (a page
// break, a blank line) may stand inside a block and carry no bytes.
//
// A block is valid only when it holds exactly the table's number of data
// lines and their addresses run first, first + 16, ..., last-line address:
// a short line inside it is skipped, never allowed to shift the later lines,
// and a missing or repeated line makes the block invalid. A data line of the
// block whose 16 fields are not all hexadecimal is a conversion error.

#include "tables/core/TableCatalogue.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <functional>

namespace TableBlock
{

// A data line is longer than this.
inline constexpr int ShortLineLength = 60;
// Positions 8 to 69 hold the 16 byte fields.
inline constexpr int FullDataLineLength = 69;

bool IsDataLine(QByteArrayView line);
// Characters 2 to 5 (empty for a shorter line).
QByteArrayView LineAddress(QByteArrayView line);
// The 16 bytes of a data line; false when a field is missing or is not two
// hexadecimal digits.
bool ParseDataBytes(QByteArrayView line, std::array<quint8, 16> &bytes);
// The address a table's dump line k (from 0) carries: "BB2A", "BB3A", ...
QByteArray ExpectedAddress(const TableInfo &table, int k);

struct Block {
    enum class Status { Valid, NotFound, ConversionError };
    Status status = Status::NotFound;
    // Valid: the table's data lines as they stand, in order, and their bytes.
    QList<QByteArray> lines;
    QByteArray bytes;
    // ConversionError: the offending line.
    QByteArray badLine;

    bool valid() const { return status == Status::Valid; }
};

using LineAt = std::function<const QByteArray &(int)>;

// The block closed by line last or, when that is a short line, by the
// nearest data line above it; lines above lowest are never used.
Block FromExchange(const TableInfo &table, const LineAt &line, int lowest, int last);

// The block of a table file (or of any text holding one, such as a day's
// capture): the last line carrying the last-line address (case-sensitive)
// that closes a valid block.
Block FromFileLines(const TableInfo &table, const QList<QByteArray> &lines);

// Splits file contents into lines (LF or CR LF line ends).
QList<QByteArray> SplitLines(const QByteArray &text);

} // namespace TableBlock
