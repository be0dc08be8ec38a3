/*
 * Streams tab-separated rows into an .xlsx file through libxlsxwriter and runs that work on a
 * background thread. WriteWorkbook reserves a temporary name, sets up the sheet, writes the rows,
 * closes, syncs and renames, in that order; a failure in between removes the temporary file.
 * WorkbookExport runs one thread at a time: the worker fills ok_ and error_, and threadDone reads
 * them after waiting for it, so only cancel_ has to be atomic.
 */
#include "linemap/core/Workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QThread>

#include <xlsxwriter.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace linemap
{

namespace
{

constexpr double kPointsPerInch = 72;
// The built-in number format "@": the cell holds text as written.
constexpr uint8_t kTextFormat = 49;

// Page margins of the printed list, in points.
constexpr double kTopMargin = 36, kBottomMargin = 36, kLeftMargin = 54, kRightMargin = 18,
                 kHeaderMargin = 18, kFooterMargin = 18;

// Cell texts arrive in code page 1251; the workbook holds UTF-8. Most RC files
// are plain ASCII, which passes through untouched.
class CellText
{
public:
    // The result points into buffer_ and is overwritten by the next call, so each cell must be
    // written before the next text is converted.
    const char *operator()(const char *begin, const char *end)
    {
        bool ascii = true;
        for (const char *p = begin; p != end; ++p)
            if (static_cast<unsigned char>(*p) >= 0x80) {
                ascii = false;
                break;
            }
        if (ascii) {
            buffer_.assign(begin, end);
        } else {
            const QString decoded = decoder_(QByteArrayView(begin, end - begin));
            buffer_ = decoded.toStdString();
        }
        return buffer_.c_str();
    }

private:
    QStringDecoder decoder_{"windows-1251"};
    std::string buffer_;
};

lxw_format *CellFormat(lxw_workbook *book, bool header)
{
    lxw_format *f = workbook_add_format(book);
    format_set_border(f, LXW_BORDER_THIN);
    format_set_font_name(f, kSheetFont);
    format_set_font_size(f, kSheetFontSize);
    format_set_font_color(f, LXW_COLOR_BLACK);
    format_set_num_format_index(f, kTextFormat);
    format_set_align(f, LXW_ALIGN_CENTER);
    if (header)
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    return f;
}

// Sheet-wide settings. The rows are streamed, so everything that belongs to
// the sheet rather than a cell must be in place before the first row.
void SetUpSheet(lxw_workbook *book, lxw_worksheet *sheet, int rowCount)
{
    lxw_format *column = workbook_add_format(book);
    format_set_align(column, LXW_ALIGN_CENTER);
    for (int c = 0; c < 13; ++c)
        worksheet_set_column(sheet, c, c, kColumnWidths[c], column);

    lxw_format *headerRow = workbook_add_format(book);
    format_set_align(headerRow, LXW_ALIGN_VERTICAL_CENTER);
    worksheet_set_row(sheet, 0, kHeaderRowHeight, headerRow);

    worksheet_set_portrait(sheet);
    worksheet_repeat_rows(sheet, 0, 0);
    worksheet_set_margins(sheet, kLeftMargin / kPointsPerInch, kRightMargin / kPointsPerInch,
                          kTopMargin / kPointsPerInch, kBottomMargin / kPointsPerInch);
    // The header and footer stay empty; only their margins are set, straight
    // in the sheet, so no empty header element is written.
    sheet->margin_header = kHeaderMargin / kPointsPerInch;
    sheet->margin_footer = kFooterMargin / kPointsPerInch;
    worksheet_gridlines(sheet, LXW_SHOW_ALL_GRIDLINES);

    worksheet_freeze_panes(sheet, 1, 0);
    // rowCount includes the header, so 5 rows filter rows 0 to 4; with no rows the lower bound
    // keeps the last row at 0 instead of -1.
    worksheet_autofilter(sheet, 0, 0, std::max(rowCount, 1) - 1, 12);
}

QString Failure(const QString &fileName, const QString &reason)
{
    return QStringLiteral("cannot write %1: %2").arg(fileName, reason);
}

} // namespace

int RowPercent(int row, int count)
{
    // Widened before multiplying, since the product would overflow an int above some 21 million
    // rows. WriteWorkbook passes 1-based rows, so 4 rows report 50, 75, 100 and 125, and a
    // receiver must cope with more than 100.
    return count > 0 ? static_cast<int>((qint64(row) + 1) * 100 / count) : 100;
}

bool WriteWorkbook(const QString &fileName, const QList<QByteArray> &rows, QString &error,
                   const std::function<void(int)> &progress, const std::atomic_bool *cancel)
{
    const QFileInfo target(fileName);
    // Placed in the target's own folder because rename() can replace the target in one step only
    // within one file system.
    QTemporaryFile temp(
        target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX.tmp").arg(target.fileName())));
    if (!temp.open()) {
        error = Failure(fileName, temp.errorString());
        return false;
    }
    // libxlsxwriter opens the file by name itself; keep the name reserved and
    // remove it on every failure path below.
    temp.setAutoRemove(false);
    const QString tempName = temp.fileName();
    temp.close();
    const auto fail = [&](const QString &reason) {
        QFile::remove(tempName);
        error = Failure(fileName, reason);
        return false;
    };

    const QByteArray tempPath = QFile::encodeName(tempName);
    lxw_workbook_options options = {};
    // Each row is flushed when the next one begins, so rows must be written in ascending order and
    // a finished row cannot be changed.
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(tempPath.constData(), &options);
    if (!book)
        return fail(QStringLiteral("cannot start the workbook"));
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    const int count = static_cast<int>(rows.size());
    SetUpSheet(book, sheet, count);
    lxw_format *headerCell = CellFormat(book, true);
    lxw_format *dataCell = CellFormat(book, false);

    CellText text;
    int shown = -1;
    QString reason;
    for (int r = 0; r < count && reason.isEmpty(); ++r) {
        if (cancel && *cancel) {
            reason = QStringLiteral("cancelled");
            break;
        }
        const QByteArray &row = rows[r];
        const char *p = row.constData();
        const char *end = p + row.size();
        lxw_format *format = r == 0 ? headerCell : dataCell;
        lxw_col_t col = 0;
        // A cell is written at each TAB, so text after the last TAB would be dropped: 205 TAB 298
        // TAB fills columns 0 and 1. An empty field becomes a blank cell that keeps its border.
        for (const char *field = p; p != end; ++p) {
            if (*p != '\t')
                continue;
            const lxw_error e = worksheet_write_string(sheet, r, col++, text(field, p), format);
            if (e != LXW_NO_ERROR) {
                reason = QString::fromUtf8(lxw_strerror(e));
                break;
            }
            field = p + 1;
        }
        const int percent = RowPercent(r + 1, count);
        if (progress && percent != shown) {
            shown = percent;
            progress(percent);
        }
    }

    // workbook_close() also frees the book, so it runs after a cancel or a write error too, and
    // before fail() removes the file. errno is cleared first so that a stale value is not reported
    // as the cause.
    errno = 0;
    const lxw_error closed = workbook_close(book);
    if (!reason.isEmpty())
        return fail(reason);
    if (closed != LXW_NO_ERROR) {
        QString why = QString::fromUtf8(lxw_strerror(closed));
        if (errno != 0)
            why += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return fail(why);
    }

    // On disk before it takes the old workbook's place, as a saved file is.
    {
        // Syncing acts on the file, not on the handle that wrote it, so a fresh read-only handle
        // will do; the block closes it before the rename.
        QFile written(tempName);
        if (!written.open(QIODevice::ReadOnly))
            return fail(written.errorString());
        if (::fdatasync(written.handle()) != 0)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }

    // The temporary file was made private; give the workbook the permissions
    // of the file it replaces, or the usual ones of a new document.
    QFile::setPermissions(tempName, target.exists() ? QFile::permissions(fileName)
                                                    : QFile::ReadOwner | QFile::WriteOwner |
                                                          QFile::ReadGroup | QFile::ReadOther);
    if (std::rename(tempPath.constData(), QFile::encodeName(fileName).constData()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    return true;
}

WorkbookExport::WorkbookExport(QObject *parent) : QObject(parent) {}

WorkbookExport::~WorkbookExport()
{
    if (thread_) {
        // Set before waiting so that the writer stops at its next row; rows still being built by
        // makeRows are finished first.
        cancel_ = true;
        thread_->wait();
        delete thread_;
    }
}

void WorkbookExport::start(const QString &fileName, const QList<QByteArray> &rows)
{
    start(fileName, [rows] { return rows; });
}

void WorkbookExport::start(const QString &fileName, std::function<QList<QByteArray>()> makeRows)
{
    if (thread_)
        return;
    cancel_ = false;
    ok_ = false;
    error_.clear();
    thread_ = QThread::create([this, fileName, makeRows = std::move(makeRows)] {
        ok_ = WriteWorkbook(
            fileName, makeRows(), error_, [this](int percent) { emit progress(percent); },
            &cancel_);
    });
    // Queued, so threadDone runs in this object's thread from its event loop and not in the
    // worker.
    connect(thread_, &QThread::finished, this, &WorkbookExport::threadDone, Qt::QueuedConnection);
    thread_->start();
}

void WorkbookExport::wait()
{
    // thread_ stays set afterwards, so isRunning() is still true and start() is still ignored
    // until threadDone has run.
    if (thread_)
        thread_->wait();
}

void WorkbookExport::threadDone()
{
    if (!thread_)
        return;
    // The thread's finished signal is emitted just before it really ends, and deleting a QThread
    // that still runs aborts the program.
    thread_->wait();
    delete thread_;
    // Cleared before the signal, so a slot of finished() already sees isRunning() as false.
    thread_ = nullptr;
    emit finished(ok_, error_);
}

} // namespace linemap
