// The batch's workbook reader on a large directory workbook.
//   workbook_column_b --make FILE ROWS   writes a workbook: column A names,
//                                        column B extensions, every third
//                                        one a text ("0345", "ext 1234")
//   workbook_column_b FILE               reads column B; prints the cells
//                                        found, how many qualify, seconds
#include "operations/core/DirectoryWorkbook.h"
#include "operations/core/SpreadsheetBatch.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstring>
#include <xlsxwriter.h>

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--make") == 0) {
        lxw_workbook_options o{};
        o.constant_memory = LXW_FALSE;
        lxw_workbook *wb = workbook_new_opt(argv[2], &o);
        lxw_worksheet *ws = workbook_add_worksheet(wb, "Directory");
        const int rows = std::atoi(argv[3]);
        worksheet_write_string(ws, 0, 0, "Name", nullptr);
        worksheet_write_string(ws, 0, 1, "Ext", nullptr);
        for (int r = 1; r < rows; ++r) {
            const QByteArray name = "Subscriber " + QByteArray::number(r);
            worksheet_write_string(ws, lxw_row_t(r), 0, name.constData(), nullptr);
            const int ext = 1000 + r % 9000;
            if (r % 3 == 0) {
                const QByteArray text = (r % 2 ? "ext " : "") + QByteArray::number(ext);
                worksheet_write_string(ws, lxw_row_t(r), 1, text.constData(), nullptr);
            } else {
                worksheet_write_number(ws, lxw_row_t(r), 1, ext, nullptr);
            }
        }
        return workbook_close(wb) == LXW_NO_ERROR ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: workbook_column_b FILE | --make FILE ROWS\n");
        return 2;
    }
    QElapsedTimer t;
    t.start();
    const WorkbookColumn c = DirectoryWorkbook::ReadColumnB(QString::fromLocal8Bit(argv[1]));
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    if (!c.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(c.error));
        return 1;
    }
    // How many rows would qualify (not the batch's 4000 limit: count them all).
    int qualifying = 0;
    for (const WorkbookCell &cell : c.cells)
        qualifying += QualifyingNumbers({cell}).numbers.size();
    std::printf("cells %lld qualifying %d seconds %.3f\n", qlonglong(c.cells.size()), qualifying,
                seconds);
    return 0;
}
