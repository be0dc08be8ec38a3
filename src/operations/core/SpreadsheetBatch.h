#pragma once
// The spreadsheet batch brings the exchange in line with a list of
// extensions kept in column B of a workbook (the directory file):
//   oos  every extension of the directory that the list does not name is
//        taken out of service
//   ins  every extension of the directory that the list names is put back
// A cell names an extension when its text holds exactly 4 hexadecimal digits
// (HexDigitsOnly); they must then be decimal, or the batch is abandoned
// (a list that says "12AB" is not a list to act on).
//
// The batch never empties the exchange by accident: an oos batch whose list
// names no extension of the directory (wrong file, list on another sheet,
// numbers in column A) would take every extension out of service, and is
// refused; so is a list of more than 4000 different numbers, and a file
// most of whose rows (from the first listed number on) give no number: a
// list read wrongly names too few extensions, and oos would take the rest
// out of service.

#include "operations/core/DirectoryWorkbook.h"

#include <QByteArray>
#include <QList>
#include <QString>

class ExtensionDirectory;

struct ListedNumbers {
    QList<quint16> numbers; // ascending
    QString error;          // the batch is abandoned; numbers empty then
    bool ok() const { return error.isEmpty(); }
};

inline constexpr int BatchListCapacity = 4000;

// The numbers of column B, each once.
ListedNumbers QualifyingNumbers(const QList<WorkbookCell> &columnB);
// The same, and refused when most of the filled rows from the first listed
// number on give none.
ListedNumbers QualifyingNumbers(const WorkbookColumn &column);

// Bisection over the ascending list.
bool Listed(const QList<quint16> &sorted, quint16 number);

struct BatchJob {
    QList<QByteArray> items; // in directory order
    QString error;           // the batch is refused; nothing may be sent
    int operation = 0;
    int listed = 0;            // different numbers the file lists
    int listedInDirectory = 0; // of them, extensions of the directory
    int directorySize = 0;
    bool ok() const { return error.isEmpty(); }
};

// operation: 0 oos, 1 ins.
BatchJob BuildBatchJob(int operation, const ListedNumbers &listed,
                       const ExtensionDirectory &directory);

// What the operator sees before "Start operation?": what the file listed,
// what that does to the directory's extensions, how many commands the batch
// sends and the first few of them.
QString BatchPreviewText(const BatchJob &job, int shown = 5);

class Dialogs;
class OperationEngine;

// The "Other" click after the batch was armed, past the disarming: choose
// the directory file, read it, show what will be sent, ask "Start
// operation?", start the mode-2 job. Nothing is sent unless every step
// passed.
//
// When a batch ends by a time-out, the item it stopped at is kept; a later
// batch from the same file with the same commands offers to continue from
// there.
class SpreadsheetBatchStarter
{
public:
    SpreadsheetBatchStarter(OperationEngine &engine, const ExtensionDirectory &directory,
                            Dialogs &dialogs);

    // operation: -1 none, 0 oos, 1 ins. programFolder: the working folder
    // goes back to it after the file dialog. True when a job started.
    bool start(int operation, const QString &programFolder);

private:
    OperationEngine &engine_;
    const ExtensionDirectory &directory_;
    Dialogs &dialogs_;
    bool running_ = false;
    QString lastPath_;
    QList<QByteArray> lastItems_; // the whole job of the last batch
    int lastOffset_ = 0;          // items skipped by a resumed start
    int stoppedAt_ = -1;          // index into lastItems_ of the item that timed out
};
