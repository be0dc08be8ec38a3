#pragma once
// The workbook export: the selected lines as an .xlsx table that the office
// prints and filters. Every cell is text ("@"), so extensions keep their
// leading blanks and zeros; the sheet carries the borders, font, margins,
// print titles, column widths, frozen header and autofilter that the office
// expects on its printed extension lists.
//
// The writer streams rows to disk (memory stays flat however long the RC
// file), into a temporary file beside the target that is renamed into place
// only once complete. WorkbookExport runs the writer off the window's thread
// and reports progress in whole percent.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

class QThread;

namespace linemap
{

// Column widths of the printed list, in character units, EXT. to AdrSTAT.
inline constexpr double kColumnWidths[13] = {5.57, 5,    5,    5,    6.86, 5,   5,
                                             5.57, 5.71, 7.57, 8.93, 8.29, 7.57};
inline constexpr double kHeaderRowHeight = 37.5; // points
inline constexpr const char *kSheetFont = "Fixsys";
inline constexpr double kSheetFontSize = 10;

// Progress of row r (1-based) of n: (r + 1) * 100 / n, which reaches 100 or
// a little more on the last row; the gauge shows it capped at 100.
int RowPercent(int row, int count);

// Writes rows (header first; fields each ending in TAB, code page 1251) as a
// one-sheet workbook. progress gets the percent whenever it changes; a set
// cancel flag stops the export, which then fails with "cancelled". On any
// failure no file is left behind and error names the file and the reason.
bool WriteWorkbook(const QString &fileName, const QList<QByteArray> &rows, QString &error,
                   const std::function<void(int percent)> &progress = {},
                   const std::atomic_bool *cancel = nullptr);

// One workbook export at a time, on a thread of its own.
class WorkbookExport : public QObject
{
    Q_OBJECT
public:
    explicit WorkbookExport(QObject *parent = nullptr);
    // Cancels a running export and waits for its thread.
    ~WorkbookExport() override;

    bool isRunning() const { return thread_ != nullptr; }
    // Ignored while an export runs.
    void start(const QString &fileName, const QList<QByteArray> &rows);
    // As above, with the rows built on the export's thread too: for a long RC
    // file, selecting and sorting its lines is work the window should not wait for.
    void start(const QString &fileName, std::function<QList<QByteArray>()> makeRows);
    void cancel() { cancel_ = true; }
    // Blocks until the thread has ended; finished() still arrives through the
    // event loop.
    void wait();

signals:
    void progress(int percent);
    void finished(bool ok, const QString &error);

private:
    void threadDone();

    QThread *thread_ = nullptr;
    std::atomic_bool cancel_{false};
    bool ok_ = false;
    QString error_;
};

} // namespace linemap
