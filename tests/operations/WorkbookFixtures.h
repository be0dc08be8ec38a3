#pragma once
// Directory workbooks written at test time: a real .xlsx from libxlsxwriter
// (numbers as numeric cells, texts as shared or inline strings), optionally
// rearranged so that the first worksheet is stored as sheet2.xml, and .csv
// files.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QVariant>
#include <functional>

#include <unzip.h>
#include <xlsxwriter.h>
#include <zip.h>

struct FixtureCell {
    int row;        // 1-based
    int column;     // 1 = A, 2 = B
    QVariant value; // double: numeric cell; QString: text cell
};

struct XlsxFixture {
    QList<FixtureCell> list;  // the worksheet the batch must read
    QList<FixtureCell> decoy; // another worksheet, stored first (sheet1.xml)
    bool listStoredAsSheet2 = false;
    bool inlineStrings = false; // libxlsxwriter's constant-memory mode writes them
    bool chartFirst = false;    // the first tab is a chart sheet of the decoy's column B
};

inline void WriteCells(lxw_worksheet *ws, const QList<FixtureCell> &cells)
{
    for (const FixtureCell &c : cells) {
        if (c.value.typeId() == QMetaType::Double || c.value.typeId() == QMetaType::Int)
            worksheet_write_number(ws, lxw_row_t(c.row - 1), lxw_col_t(c.column - 1),
                                   c.value.toDouble(), nullptr);
        else
            worksheet_write_string(ws, lxw_row_t(c.row - 1), lxw_col_t(c.column - 1),
                                   c.value.toString().toUtf8().constData(), nullptr);
    }
}

// Copies a zip member by member, handing each member's bytes to edit().
inline bool RewriteZip(const QString &from, const QString &to,
                       const std::function<void(const QString &, QByteArray &)> &edit)
{
    unzFile in = unzOpen64(QFile::encodeName(from).constData());
    zipFile out = zipOpen64(QFile::encodeName(to).constData(), APPEND_STATUS_CREATE);
    if (!in || !out)
        return false;
    bool ok = unzGoToFirstFile(in) == UNZ_OK;
    while (ok) {
        char name[512];
        unz_file_info64 info;
        unzGetCurrentFileInfo64(in, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        QByteArray data;
        unzOpenCurrentFile(in);
        char buf[8192];
        int n;
        while ((n = unzReadCurrentFile(in, buf, sizeof buf)) > 0)
            data.append(buf, n);
        unzCloseCurrentFile(in);
        edit(QString::fromUtf8(name), data);
        zip_fileinfo zi{};
        zipOpenNewFileInZip64(out, name, &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0);
        zipWriteInFileInZip(out, data.constData(), unsigned(data.size()));
        zipCloseFileInZip(out);
        const int next = unzGoToNextFile(in);
        if (next == UNZ_END_OF_LIST_OF_FILE)
            break;
        ok = next == UNZ_OK;
    }
    unzClose(in);
    zipClose(out, nullptr);
    return ok;
}

// A copy of the workbook `from` whose first sheet has its first `text`
// replaced by `by`; false when the copy failed or the sheet does not hold it.
inline bool ReplaceInSheet(const QString &from, const QString &to, const QByteArray &text,
                           const QByteArray &by)
{
    bool edited = false;
    const bool ok = RewriteZip(from, to, [&](const QString &name, QByteArray &data) {
        if (name == "xl/worksheets/sheet1.xml" && data.contains(text)) {
            data.replace(data.indexOf(text), text.size(), by);
            edited = true;
        }
    });
    return ok && edited;
}

// Writes the workbook; false when libxlsxwriter or the zip rewrite failed.
inline bool WriteXlsx(const QString &path, const XlsxFixture &f)
{
    const QString raw = f.listStoredAsSheet2 ? path + ".raw.xlsx" : path;
    lxw_workbook_options options{};
    options.constant_memory = f.inlineStrings ? LXW_TRUE : LXW_FALSE;
    lxw_workbook *wb = workbook_new_opt(QFile::encodeName(raw).constData(), &options);
    if (!wb)
        return false;
    if (f.listStoredAsSheet2) {
        WriteCells(workbook_add_worksheet(wb, "Decoy"), f.decoy);
        WriteCells(workbook_add_worksheet(wb, "List"), f.list);
    } else if (f.chartFirst) {
        lxw_chartsheet *cs = workbook_add_chartsheet(wb, "Chart");
        lxw_worksheet *list = workbook_add_worksheet(wb, "List");
        WriteCells(list, f.list);
        lxw_chart *chart = workbook_add_chart(wb, LXW_CHART_COLUMN);
        chart_add_series(chart, nullptr, "=List!$B$1:$B$3");
        chartsheet_set_chart(cs, chart);
    } else {
        WriteCells(workbook_add_worksheet(wb, "List"), f.list);
    }
    if (workbook_close(wb) != LXW_NO_ERROR)
        return false;
    if (!f.listStoredAsSheet2)
        return true;
    // The list becomes the workbook's first sheet while its part stays
    // sheet2.xml: swap the two <sheet> entries of workbook.xml.
    const bool ok = RewriteZip(raw, path, [](const QString &name, QByteArray &data) {
        if (name != "xl/workbook.xml")
            return;
        QString xml = QString::fromUtf8(data);
        static const QRegularExpression sheet("<sheet [^>]*/>");
        QList<QString> found;
        for (auto it = sheet.globalMatch(xml); it.hasNext();)
            found << it.next().captured(0);
        if (found.size() == 2) {
            xml.replace(found[0], "\x01");
            xml.replace(found[1], found[0]);
            xml.replace("\x01", found[1]);
        }
        data = xml.toUtf8();
    });
    QFile::remove(raw);
    return ok;
}

inline bool WriteText(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Writes a zip whose members are produced piece by piece: each producer is
// called until it returns an empty piece.
inline bool
WriteZipMembers(const QString &path,
                const QList<std::pair<QByteArray, std::function<QByteArray()>>> &members)
{
    zipFile z = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!z)
        return false;
    bool ok = true;
    for (const auto &[name, next] : members) {
        zip_fileinfo zi{};
        ok = ok && zipOpenNewFileInZip64(z, name.constData(), &zi, nullptr, 0, nullptr, 0, nullptr,
                                         Z_DEFLATED, 6, 1) == ZIP_OK;
        for (QByteArray piece = next(); ok && !piece.isEmpty(); piece = next())
            ok = zipWriteInFileInZip(z, piece.constData(), unsigned(piece.size())) == ZIP_OK;
        ok = zipCloseFileInZip(z) == ZIP_OK && ok;
    }
    return zipClose(z, nullptr) == ZIP_OK && ok;
}

// A member given whole.
inline std::function<QByteArray()> Whole(const QByteArray &bytes)
{
    return [bytes, done = false]() mutable {
        if (done)
            return QByteArray();
        done = true;
        return bytes;
    };
}

// Workbooks made by the programs users have, at test time: python's
// openpyxl, xlsxwriter and xlwt (Debian's python3 packages), and LibreOffice
// without a display. Each returns an empty string when the program is
// missing or failed, with why set.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

// Runs a python script with the output path as its argument.
inline QString MakeWithPython(const QString &path, const QByteArray &script, QString &why)
{
    QProcess p;
    p.start("/usr/bin/python3", {"-c", QString::fromUtf8(script), path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        why = "python3 failed: " + QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    return path;
}

// Converts a file with LibreOffice ("xlsx", "xls", "csv:Text - txt - csv
// (StarCalc):59,34,76" ...) into outDir; its own profile under outDir, so
// tests may run side by side.
// infilter, when given, is the import filter with its options (a CSV's
// separator and quote).
inline QString ConvertWithLibreOffice(const QString &from, const QString &to, const QString &outDir,
                                      QString &why, const QString &infilter = {})
{
    QProcess p;
    const QString profile = QUrl::fromLocalFile(outDir + "/lo-profile").toString();
    QStringList args{"-env:UserInstallation=" + profile, "--headless"};
    if (!infilter.isEmpty())
        args << "--infilter=" + infilter;
    p.start("soffice", args + QStringList{"--convert-to", to, "--outdir", outDir, from});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        why = "soffice failed: " + QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    const QString out =
        outDir + "/" + QFileInfo(from).completeBaseName() + "." + to.section(':', 0, 0);
    if (!QFileInfo::exists(out)) {
        why = "soffice wrote no " + out + ": " + QString::fromUtf8(p.readAllStandardOutput());
        return {};
    }
    return out;
}

// A directory list with its extensions in column B as formulas (=C2+1 over
// numbers in column C, one =TEXT(..) giving "0345"), written by openpyxl:
// the formulas are stored without results.
inline const QByteArray OpenpyxlFormulaList = R"(
import sys, openpyxl
wb = openpyxl.Workbook(); ws = wb.active
ws['A1'] = 'Name'; ws['B1'] = 'Ext'
for r, c in ((2, 1000), (3, 1001), (4, 1002)):
    ws.cell(r, 1, 'Person %d' % r); ws.cell(r, 3, c); ws.cell(r, 2, '=C%d+1' % r)
ws['A5'] = 'Brown'; ws['C5'] = 345; ws['B5'] = '=TEXT(C5,"0000")'
wb.save(sys.argv[1])
)";

// The same list by xlsxwriter: results stored as 0, the workbook marked to
// be computed when opened.
inline const QByteArray XlsxwriterFormulaList = R"(
import sys, xlsxwriter
wb = xlsxwriter.Workbook(sys.argv[1]); ws = wb.add_worksheet()
ws.write(0, 0, 'Name'); ws.write(0, 1, 'Ext')
for r, c in ((1, 1000), (2, 1001), (3, 1002)):
    ws.write(r, 0, 'Person %d' % r); ws.write(r, 2, c); ws.write_formula(r, 1, '=C%d+1' % (r + 1))
ws.write(4, 0, 'Brown'); ws.write(4, 2, 345); ws.write_formula(4, 1, '=TEXT(C5,"0000")')
wb.close()
)";

// The same list as .xls by xlwt: its formulas have no stored result.
inline const QByteArray XlwtFormulaList = R"(
import sys, xlwt
wb = xlwt.Workbook(); ws = wb.add_sheet('List')
ws.write(0, 0, 'Name'); ws.write(0, 1, 'Ext')
for r, c in ((1, 1000), (2, 1001), (3, 1002)):
    ws.write(r, 0, 'Person %d' % r); ws.write(r, 2, c); ws.write(r, 1, xlwt.Formula('C%d+1' % (r + 1)))
wb.save(sys.argv[1])
)";
