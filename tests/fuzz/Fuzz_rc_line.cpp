// RC file lines through selection, the export row and the Cos.dat line.
#include "linemap/core/RcLine.h"

#include <cstdint>

using namespace linemap;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<QByteArray> lines = bytes.split('\n');
    // The first line, cut to 8 bytes, becomes the type to select by, so the input steers both the
    // selection and the lines it is applied to.
    const QByteArray type = lines.isEmpty() ? QByteArray() : lines.takeFirst().left(8);
    // The results are dropped: this target looks only for crashes and sanitizer reports, on
    // selected and unselected lines alike.
    for (const QByteArray &line : lines) {
        (void)IsSelected(line, type);
        (void)ExportRow(line);
        (void)CosDatLine(line);
        (void)AdrCOS(StationIndex(line));
    }
    (void)WorkbookRows(lines, type);
    (void)CosDatLines(lines, "ALC/16");
    return 0;
}
