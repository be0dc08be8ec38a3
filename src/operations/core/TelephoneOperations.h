#pragma once
// Telephone operations: turns the telephone panel's choice and numbers into a
// job for the operation engine.
//
//   oos, ins  force ext nr X oos. / ins.             (mode 2)
//   monitor   mw T cd5 STATUS.  for tasks up to 7      (mode 2)
//   clip      gr cd1 CALLMODE.  or  gw cd1 CALLMODE V. (mode 2, or 3: confirmed)
//   cos       the class-of-service change of the targets (mode 1)
//
// Numbers come from the number file (one per line) and then from the typed
// list, whose tokens are separated by ","; a typed token is used when it holds
// 2 to 4 hexadecimal digits. The text sent is the number as typed (leading
// zeros kept); the directory is searched with its decimal value. A number that
// monitor, clip or cos must look up and that is not decimal refuses the start:
// nothing is half built and nothing is sent.

#include "operations/core/OperationEngine.h"

#include <QByteArray>
#include <QList>
#include <QString>

class ExtensionDirectory;

namespace TelephoneOperation
{
enum Kind { Oos = 0, Ins = 1, Monitor = 2, Clip = 3, Cos = 4 };
// The radio group's captions, by index.
const char *Caption(int kind);
} // namespace TelephoneOperation

// One token of the typed list: its text as typed, and its hexadecimal digits.
struct TelephoneToken {
    QByteArray text;
    QByteArray digits;
    bool used = false; // 2, 3 or 4 hexadecimal digits
};

// All tokens of the typed list, in order (the text after the last "," too).
QList<TelephoneToken> ReadTelephoneTokens(const QByteArray &editTel);
// The lines of a number file (CR LF or LF ends); empty when it does not exist.
QList<QByteArray> ReadNumberFile(const QString &path);

// Cells derived from the class-of-service address, as upper-case hex of at
// least 4 digits: status = address + AD29, call mode = address + 1800.
QByteArray MonitorStatusAddress(const QByteArray &cosAddress);
QByteArray CallModeAddress(const QByteArray &cosAddress);
// The one item that ends monitoring of a task.
QByteArray MonitorStopItem(int task);

struct TelephoneRequest {
    int operation = -1; // TelephoneOperation::Kind; -1 when none is chosen
    QByteArray editTel;
    QString numberFilePath;
    int task = 0;
    QByteArray callMode; // EditCallMode as typed
};

struct TelephoneJob {
    quint8 mode = 0;
    QList<QByteArray> items;   // modes 2 and 3
    QList<quint16> cosTargets; // mode 1
    QString error;             // set when the start must be refused
    bool ok() const { return error.isEmpty(); }
};

// Builds the job of a request; on a number that cannot be converted the job
// carries an error naming it and nothing else.
TelephoneJob BuildTelephoneJob(const TelephoneRequest &request,
                               const ExtensionDirectory &directory);

// Starts and stops telephone jobs on the engine.
class TelephoneOperations
{
public:
    TelephoneOperations(OperationEngine &engine, const ExtensionDirectory &directory,
                        Dialogs &dialogs);

    // Builds and starts the job. False (nothing started, nothing sent) while a
    // job runs, when no operation is chosen, or when a number or the time-out
    // text is refused; the operator has been told why in the last two cases.
    // digits supplies the class digits for "cos" at every target.
    bool start(const TelephoneRequest &request,
               std::function<OperationEngine::CosDigits()> digits = {});

    // The Stop button: a stop request, or with "monitor" chosen and no job
    // running, the job that ends monitoring of the task.
    void stop(int operation, int task);

private:
    OperationEngine &engine_;
    const ExtensionDirectory &directory_;
    Dialogs &dialogs_;
};
