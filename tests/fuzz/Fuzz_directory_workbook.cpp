// The batch's workbook reader: the bytes as a .csv, and as the worksheet and
// the shared strings of an otherwise well-formed .xlsx package.
#include "operations/core/DirectoryWorkbook.h"
#include "operations/core/SpreadsheetBatch.h"

#include <QMap>

#include <cstdint>
#include <cstdlib>

namespace
{

class MemoryParts : public DirectoryWorkbook::WorkbookParts
{
public:
    QMap<QString, QByteArray> parts;
    bool has(const QString &part) override { return parts.contains(part); }
    bool stream(const QString &part, const std::function<bool(QByteArrayView)> &sink,
                QString &why) override
    {
        if (!parts.contains(part)) {
            why = part + " is missing";
            return false;
        }
        // In small pieces, as an inflating zip hands them over.
        const QByteArray &data = parts[part];
        for (qsizetype at = 0; at < data.size(); at += 7)
            if (!sink(QByteArrayView(data).sliced(at, qMin<qsizetype>(7, data.size() - at))))
                break;
        return true;
    }
};

void check(const WorkbookColumn &c)
{
    if (c.cells.size() > DirectoryWorkbook::MaxRows || (!c.ok() && !c.cells.isEmpty()))
        std::abort();
    for (const WorkbookCell &cell : c.cells)
        if (cell.text.isEmpty() || cell.text.size() > DirectoryWorkbook::MaxCellLength)
            std::abort();
    const ListedNumbers listed = QualifyingNumbers(c.cells);
    if (listed.numbers.size() > BatchListCapacity)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    check(DirectoryWorkbook::ReadCsvColumnB(bytes));

    MemoryParts p;
    p.parts["xl/workbook.xml"] =
        "<workbook><sheets><sheet name=\"L\" r:id=\"rId1\" xmlns:r=\"urn:r\"/></sheets></workbook>";
    p.parts["xl/_rels/workbook.xml.rels"] =
        "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/>"
        "</Relationships>";
    // The bytes after a start that reaches column B, and as the shared strings.
    p.parts["xl/worksheets/sheet1.xml"] =
        "<worksheet><sheetData><row r=\"1\"><c r=\"B1\" t=\"s\"><v>0</v></c>" + bytes;
    p.parts["xl/sharedStrings.xml"] = bytes;
    check(DirectoryWorkbook::ReadXlsxColumnB(p, "fuzz.xlsx"));
    // The bytes as the whole workbook.xml.
    p.parts["xl/workbook.xml"] = bytes;
    check(DirectoryWorkbook::ReadXlsxColumnB(p, "fuzz.xlsx"));
    return 0;
}
