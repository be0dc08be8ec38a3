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
inline bool WriteZipMembers(
    const QString &path, const QList<std::pair<QByteArray, std::function<QByteArray()>>> &members)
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
