#pragma once
// Reads the directory workbook of the spreadsheet batch: column B of its
// first worksheet, row by row, as the spreadsheet shows the cells (a number
// 1001 reads "1001", never "1001.0").
//
//   .xlsx  the zip is read member by member: the first worksheet is found
//          through xl/workbook.xml and its relationships (a chart sheet before
//          it is passed over; its file may be called anything, sheet2.xml
//          included); the sheet is streamed, so memory holds only column B;
//          shared strings are resolved afterwards, only those column B uses
//          are kept, and each is converted once and shared by its cells
//   .xls   read with libfreexl (first worksheet); libfreexl gives no value
//          for a formula, so the formulas' results are read from the
//          workbook stream itself (libgsf opens the container): a result
//          the file stores is read; a formula without one (written by a
//          program that computes nothing, or marked to be computed when
//          opened) is refused by its cell
//   .csv   the second field of each row; "," ";" or TAB separated (the one
//          that gives nearly every row the same number of fields; a file
//          that two separators fit differently is refused), quotes as
//          spreadsheets write them; CR
//          LF, LF or a lone CR end a row; a number with a fraction or an
//          exponent reads as the spreadsheet shows it ("1000.0" is 1000);
//          UTF-16 after its byte-order mark, UTF-8, or code page 1251 when
//          the bytes are not UTF-8
// The kind is told by the file's first bytes; a file named .xls or .xlsx
// that is neither kind of workbook is refused, not read as CSV.
//
// Everything read is bounded: a workbook member that inflates beyond
// MaxMemberBytes, a .xls or .csv larger than MaxFileBytes, more than MaxRows
// cells in column B, or more than MaxResolvedBytes of text in them is
// "cannot read", never a partial list.

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>

struct WorkbookCell {
    int row = 0; // 1-based
    QString text;
};

struct WorkbookColumn {
    QList<WorkbookCell> cells; // non-empty cells of column B, in row order
    // Rows that hold a value in another column but none in column B,
    // ascending (a directory's rows all have one: the list stays short).
    QList<int> rowsWithoutB;
    QString error; // "Cannot read the directory file ..."; cells empty then
    bool ok() const { return error.isEmpty(); }
};

namespace DirectoryWorkbook
{
inline constexpr qint64 MaxMemberBytes = 256ll * 1024 * 1024;
inline constexpr qint64 MaxFileBytes = 64ll * 1024 * 1024;
inline constexpr int MaxRows = 1048576;
inline constexpr int MaxCellLength = 32767;
// The text of all column-B cells together, as held in memory (a shared
// string counts once for every cell that names it).
inline constexpr qint64 MaxResolvedBytes = 64ll * 1024 * 1024;
// Sheets of a workbook looked at for the first worksheet.
inline constexpr int MaxSheets = 4096;
// Cell styles looked at for dates.
inline constexpr int MaxStyles = 65536;
// Members of an .xlsx package checked against their checksums.
inline constexpr int MaxMembers = 65536;
// Rows of a CSV file that may have another number of fields than the rest
// (title lines, notes) when at most a tenth of the rows do.
inline constexpr int CsvOddRows = 3;

struct Limits {
    qint64 memberBytes = MaxMemberBytes;
    qint64 fileBytes = MaxFileBytes;
};

WorkbookColumn ReadColumnB(const QString &path, const Limits &limits = {});

// The parts of an .xlsx package by name ("xl/workbook.xml", ...).
class WorkbookParts
{
public:
    virtual ~WorkbookParts() = default;
    virtual bool has(const QString &part) = 0;
    // Hands the part's bytes to sink in pieces; false with why set when it
    // is missing, damaged or too large. sink returns false to stop early.
    virtual bool stream(const QString &part, const std::function<bool(QByteArrayView)> &sink,
                        QString &why) = 0;
};

// The parsers behind ReadColumnB, for tests and fuzzing. label names the
// file in error texts.
WorkbookColumn ReadXlsxColumnB(WorkbookParts &parts, const QString &label);
WorkbookColumn ReadCsvColumnB(const QByteArray &bytes);
// The formulas of the first worksheet in an .xls workbook stream (BIFF8):
// column B's by their stored results, and the rows that hold one in any
// column. label names the file in error texts.
struct XlsFormulas {
    QList<WorkbookCell> columnB;
    QList<int> rows;
    // Column B's number formats by row, where they are not the general one.
    QHash<int, QString> columnBFormats;
    QString error; // why the file is refused
};
XlsFormulas ReadXlsFormulas(QByteArrayView stream);
// A day count of a workbook as the .xls reader gives dates: "2026-01-02",
// "2026-01-02 08:30:00", or "08:30:00" for a time of day.
QString DateText(double serial, bool date1904 = false);
// A number as a spreadsheet's general format shows it.
QString NumberText(double value);
// A number as a cell's number format shows it where that matters for a
// list of extensions: whole numbers padded with zeros ("0000" shows 45 as
// "0045", "\"0\"000" likewise), rounded by "0". Other formats give the
// general text. False when the format pads zeros in a way this cannot show
// ("0000.0", a condition): the cell is refused rather than misread.
bool FormattedNumber(QStringView code, double value, QString &text);
} // namespace DirectoryWorkbook
