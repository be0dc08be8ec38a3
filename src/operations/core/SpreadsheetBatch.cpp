#include "operations/core/SpreadsheetBatch.h"

#include "common/core/Cp1251.h"
#include "common/core/Dialogs.h"
#include "common/core/TextUtils.h"
#include "operations/core/ExtensionDirectory.h"
#include "operations/core/OperationEngine.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

ListedNumbers QualifyingNumbers(const QList<WorkbookCell> &columnB)
{
    ListedNumbers out;
    for (const WorkbookCell &cell : columnB) {
        const QByteArray digits = HexDigitsOnly(EncodeCp1251(cell.text));
        if (digits.size() != 4)
            continue;
        bool ok = false;
        const int n = digits.toInt(&ok, 10);
        if (!ok) {
            out.numbers.clear();
            out.error = QStringLiteral("Row %1 of column B holds \"%2\": \"%3\" is not a decimal "
                                       "number. The batch was abandoned; nothing was sent.")
                            .arg(cell.row)
                            .arg(cell.text, QString::fromLatin1(digits));
            return out;
        }
        out.numbers << quint16(n);
    }
    // A number listed twice is one extension.
    std::sort(out.numbers.begin(), out.numbers.end());
    out.numbers.erase(std::unique(out.numbers.begin(), out.numbers.end()), out.numbers.end());
    if (out.numbers.size() > BatchListCapacity) {
        out.error = QStringLiteral("Column B lists %1 different numbers, more than %2. The batch "
                                   "was refused; nothing was sent.")
                        .arg(out.numbers.size())
                        .arg(BatchListCapacity);
        out.numbers.clear();
    }
    return out;
}

ListedNumbers QualifyingNumbers(const WorkbookColumn &column)
{
    ListedNumbers out = QualifyingNumbers(column.cells);
    if (!out.ok())
        return out;
    int numbers = 0, firstNumber = 0;
    for (const WorkbookCell &cell : column.cells)
        if (HexDigitsOnly(EncodeCp1251(cell.text)).size() == 4 && numbers++ == 0)
            firstNumber = cell.row;
    if (numbers == 0)
        return out;
    // Headings and title lines stand above the list: rows are counted from
    // the first number on. A row gives none when its column-B cell holds no
    // number, or it has no such cell but holds something elsewhere.
    int without = 0, firstWithout = 0;
    auto gaveNone = [&](int row) {
        if (row < firstNumber)
            return;
        if (without++ == 0 || row < firstWithout)
            firstWithout = row;
    };
    for (const WorkbookCell &cell : column.cells)
        if (HexDigitsOnly(EncodeCp1251(cell.text)).size() != 4)
            gaveNone(cell.row);
    for (int row : column.rowsWithoutB)
        gaveNone(row);
    if (without > numbers) {
        out.numbers.clear();
        out.error = QStringLiteral("Row %1 gives no number in column B (4 digits), and neither do "
                                   "%2 more of the rows from row %3, the first that gives one: "
                                   "the file lists only %4 numbers in %5 rows. The list may not "
                                   "be in column B, or the file was not read as it was written. "
                                   "The batch was refused; nothing was sent.")
                        .arg(firstWithout)
                        .arg(without - 1)
                        .arg(firstNumber)
                        .arg(numbers)
                        .arg(without + numbers);
    }
    return out;
}

bool Listed(const QList<quint16> &sorted, quint16 number)
{
    // The empty test comes first because first() and last() need an element.
    if (sorted.isEmpty() || number < sorted.first() || number > sorted.last())
        return false;
    return std::binary_search(sorted.begin(), sorted.end(), number);
}

BatchJob BuildBatchJob(int operation, const ListedNumbers &listed,
                       const ExtensionDirectory &directory)
{
    BatchJob job;
    job.operation = operation;
    job.listed = int(listed.numbers.size());
    job.directorySize = directory.count();
    if (!listed.ok()) {
        job.error = listed.error;
        return job;
    }
    const bool oos = operation == 0;
    int namedInDirectory = 0;
    for (int i = 1; i <= directory.count(); ++i) {
        const quint16 e = directory.entry(i).extension;
        const bool listedHere = Listed(listed.numbers, e);
        namedInDirectory += listedHere ? 1 : 0;
        if (oos != listedHere) {
            const QByteArray n = QByteArray::number(e);
            job.items << "force ext nr " + n + (oos ? " oos." : " ins.") + "Telephone " + n;
        }
    }
    job.listedInDirectory = namedInDirectory;
    if (oos && namedInDirectory == 0 && directory.count() > 0) {
        job.items.clear();
        job.error = listed.numbers.isEmpty()
                        ? QStringLiteral("The directory file lists no extension (4 digits in "
                                         "column B of its first worksheet). An oos batch would "
                                         "take every extension out of service; nothing was sent.")
                        : QStringLiteral("None of the %1 numbers of the directory file is an "
                                         "extension of the exchange. An oos batch would take "
                                         "every extension out of service; nothing was sent.")
                              .arg(listed.numbers.size());
    }
    return job;
}

QString BatchPreviewText(const BatchJob &job, int shown)
{
    auto plural = [](int n, const char *one, const char *many) {
        return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
    };
    QString text = QStringLiteral("The directory file lists %1; %2 of them %3 of the directory.\n")
                       .arg(plural(job.listed, "number", "numbers"))
                       .arg(job.listedInDirectory)
                       .arg(job.listedInDirectory == 1 ? "is an extension" : "are extensions");
    const int others = job.directorySize - job.listedInDirectory;
    text +=
        job.operation == 0
            ? QStringLiteral("Of the directory's %1, %2 in service and %3 taken out of "
                             "service.\n")
                  .arg(plural(job.directorySize, "extension", "extensions"))
                  .arg(job.listedInDirectory == 1
                           ? QStringLiteral("1 stays")
                           : QStringLiteral("%1 stay").arg(job.listedInDirectory))
                  .arg(others == 1 ? QStringLiteral("1 is") : QStringLiteral("%1 are").arg(others))
            : QStringLiteral("Of the directory's %1, %2 put back in service; the other %3 "
                             "not touched.\n")
                  .arg(plural(job.directorySize, "extension", "extensions"))
                  .arg(job.listedInDirectory == 1
                           ? QStringLiteral("1 is")
                           : QStringLiteral("%1 are").arg(job.listedInDirectory))
                  .arg(others == 1 ? QStringLiteral("1 is") : QStringLiteral("%1 are").arg(others));
    text += QStringLiteral("The batch will send %1 command%2")
                .arg(job.items.size())
                .arg(job.items.size() == 1 ? "" : "s");
    if (job.items.isEmpty())
        return text + ".";
    text += ":";
    for (int i = 0; i < job.items.size() && i < shown; ++i) {
        QByteArray command, status;
        OperationEngine::SplitItem(job.items[i], command, status);
        text += "\n" + DecodeCp1251(command);
    }
    if (job.items.size() > shown)
        text += "\n...";
    return text;
}

SpreadsheetBatchStarter::SpreadsheetBatchStarter(OperationEngine &engine,
                                                 const ExtensionDirectory &directory,
                                                 Dialogs &dialogs)
    : engine_(engine), directory_(directory), dialogs_(dialogs)
{
    QObject::connect(&engine_, &OperationEngine::jobEnded, [this](OperationEngine::EndReason r) {
        // The engine also reports the end of jobs started elsewhere; those must not touch the
        // position kept for this batch.
        if (!running_)
            return;
        running_ = false;
        // CommandIndex counts within the list the engine was given, which a resumed start has
        // shortened. Adding the offset turns it back into an index of the whole job: resumed at 10
        // and timed out at 3 gives 13.
        stoppedAt_ =
            r == OperationEngine::EndReason::TimedOut ? lastOffset_ + engine_.CommandIndex : -1;
    });
}

bool SpreadsheetBatchStarter::start(int operation, const QString &programFolder)
{
    if (engine_.jobRunning())
        return false;
    if (operation != 0 && operation != 1) {
        dialogs_.information("Choice Operation and try again !");
        return false;
    }
    const QString path =
        dialogs_.openFile("Choice Directory File",
                          "Directory files (*.xlsx *.xls *.csv);;Excel files (*.xlsx *.xls);;"
                          "All files (*)");
    // The dialog may have moved the working folder; the service files are
    // opened relative to it.
    if (!programFolder.isEmpty())
        QDir::setCurrent(programFolder);
    if (path.isEmpty())
        return false;

    const WorkbookColumn column = DirectoryWorkbook::ReadColumnB(path);
    if (!column.ok()) {
        dialogs_.error(column.error);
        return false;
    }
    const BatchJob job = BuildBatchJob(operation, QualifyingNumbers(column), directory_);
    if (!job.ok()) {
        dialogs_.error(job.error);
        return false;
    }

    QList<QByteArray> items = job.items;
    int offset = 0;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (stoppedAt_ >= 0 && stoppedAt_ < items.size() && canonical == lastPath_ &&
        items == lastItems_) {
        QByteArray command, status;
        OperationEngine::SplitItem(items[stoppedAt_], command, status);
        if (dialogs_.question(QStringLiteral("The last batch from this file stopped at item %1 "
                                             "of %2 (%3). Continue from that item?")
                                  .arg(stoppedAt_ + 1)
                                  .arg(items.size())
                                  .arg(QString::fromLatin1(status)))) {
            offset = stoppedAt_;
            items = items.mid(offset);
        }
    }

    BatchJob shown = job;
    shown.items = items;
    dialogs_.information(BatchPreviewText(shown));
    if (!dialogs_.question("Start operation?"))
        return false;
    if (!engine_.startCommandList(2, items))
        return false;
    running_ = true;
    lastPath_ = canonical;
    lastItems_ = job.items;
    lastOffset_ = offset;
    stoppedAt_ = -1;
    return true;
}
