/*
 * Builds a job from the telephone panel's request and passes it to the operation engine. Numbers
 * are reduced to their hexadecimal digits, checked for being decimal where the operation needs a
 * value, and looked up in the directory where a cell address is needed. The result holds either
 * command items for modes 2 and 3, class-of-service targets for mode 1, or just an error. Building
 * has no effect on the engine, so a refusal halfway leaves nothing to undo; start then shows the
 * error or picks the engine call by mode.
 */
#include "operations/core/TelephoneOperations.h"

#include "common/core/Cp1251.h"
#include "common/core/Dialogs.h"
#include "common/core/TextUtils.h"
#include "operations/core/ExtensionDirectory.h"

#include <QFile>

namespace
{

// The order must follow TelephoneOperation::Kind, whose values index this table.
const char *const Captions[] = {"oos", "ins", "monitor", "clip", "cos"};

bool UsedDigits(const QByteArray &digits)
{
    return digits.size() >= 2 && digits.size() <= 4;
}

// The decimal value of a number's hexadecimal digits; false when they hold a
// letter (or nothing), which no extension number does.
bool DecimalValue(const QByteArray &digits, quint32 &value)
{
    // Nine digits are at most 999999999, which fits 32 bits, so the conversion below cannot
    // overflow. Longer numbers are refused like letters are.
    if (digits.isEmpty() || digits.size() > 9)
        return false;
    for (char c : digits)
        if (c < '0' || c > '9')
            return false;
    value = digits.toUInt();
    return true;
}

QByteArray UpperHex4(quint32 value)
{
    // Pads but does not cut: 0x1A gives "001A", and a value above FFFF keeps all its digits.
    return QByteArray::number(value, 16).toUpper().rightJustified(4, '0');
}

QString Refusal(const QString &what)
{
    return what + QStringLiteral(" is not a telephone number (decimal digits only).\r\n"
                                 "No operation was started.");
}

QString TokenRefusal(const TelephoneToken &token)
{
    return Refusal(QStringLiteral("The typed number \"%1\"").arg(DecodeCp1251(token.text)));
}

QString LineRefusal(int lineNo, const QByteArray &line)
{
    return Refusal(
        QStringLiteral("Line %1 of the number file, \"%2\",").arg(lineNo).arg(DecodeCp1251(line)));
}

// A refused start carries its reason and nothing that could be run.
TelephoneJob Refused(const QString &why)
{
    // Starting from a fresh job drops the items and targets gathered before the bad number.
    TelephoneJob job;
    job.error = why;
    return job;
}

// Directory look-up of a decimal value; numbers beyond 16 bits are in no
// directory.
bool Find(const ExtensionDirectory &directory, quint32 value, int &index)
{
    // The range test must come before the cast, which would turn 65537 into 1 and find a wrong
    // extension.
    return value <= 0xFFFF && directory.FindExtension(quint16(value), index);
}

} // namespace

const char *TelephoneOperation::Caption(int kind)
{
    return kind >= 0 && kind < 5 ? Captions[kind] : "";
}

QList<TelephoneToken> ReadTelephoneTokens(const QByteArray &editTel)
{
    QList<TelephoneToken> tokens;
    // Splitting an empty text still gives one empty token, so the list has at least one element.
    // The monitor case relies on that when it takes the last token.
    for (const QByteArray &text : editTel.split(',')) {
        TelephoneToken t;
        t.text = text;
        t.digits = HexDigitsOnly(text);
        // Only the digit count is judged here: "5" is unused, while "12AB" is used and left for
        // the operation to accept or refuse.
        t.used = UsedDigits(t.digits);
        tokens << t;
    }
    return tokens;
}

QList<QByteArray> ReadNumberFile(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file counts as no lines, so the typed numbers alone make up the job.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return TextFileLines(file.readAll());
}

QByteArray MonitorStatusAddress(const QByteArray &cosAddress)
{
    // Moves the address by a fixed distance: 2210 gives CF39.
    return UpperHex4(HexToInt(cosAddress) - 0x2200 + 0xCF29);
}

QByteArray CallModeAddress(const QByteArray &cosAddress)
{
    // The same shift with another target: 2210 gives 3A10.
    return UpperHex4(HexToInt(cosAddress) - 0x2200 + 0x3A00);
}

QByteArray MonitorStopItem(int task)
{
    const QByteArray t = QByteArray::number(task);
    return "mw " + t + " cd5.Stoping mw " + t;
}

TelephoneJob BuildTelephoneJob(const TelephoneRequest &request, const ExtensionDirectory &directory)
{
    using namespace TelephoneOperation;
    TelephoneJob job;
    const QList<TelephoneToken> tokens = ReadTelephoneTokens(request.editTel);

    switch (request.operation) {
    case Oos:
    case Ins: {
        const QByteArray verb = request.operation == Oos ? " oos." : " ins.";
        // File lines are taken whatever their length; the exchange judges them.
        for (const QByteArray &line : ReadNumberFile(request.numberFilePath)) {
            // The digits go out unchecked and without a directory look-up, so letters are not
            // refused for oos and ins.
            const QByteArray x = HexDigitsOnly(line);
            job.items << "force ext nr " + x + verb + "Telephone " + x;
        }
        for (const TelephoneToken &t : tokens)
            if (t.used)
                job.items << "force ext nr " + t.digits + verb + "Telephone " + t.digits;
        job.mode = 2;
        break;
    }
    case Monitor: {
        // Task numbers run up to 7: the number that gets task 7 is the last.
        int task = request.task;
        // Captures task by reference, so each item carries the task number current at the time of
        // the call.
        auto item = [&](const TelephoneToken &t, int index) {
            const QByteArray address = MonitorStatusAddress(directory.entry(index).cosAddress);
            job.items << "mw " + QByteArray::number(task) + " cd5 " + address + ".Telephone " +
                             t.digits;
        };
        // The loop handles all tokens but the last one, which is dealt with after it. Reaching
        // task 7 makes the current token the last instead, and later tokens are then not even
        // checked. Starting at task 6 with 201, 202 and 203 all in the directory, 201 gets task 6,
        // 202 gets task 7 and 203 is left out.
        qsizetype last = tokens.size() - 1;
        for (qsizetype i = 0; i < tokens.size() - 1; ++i) {
            const TelephoneToken &t = tokens.at(i);
            if (!t.used)
                continue;
            quint32 value = 0;
            int index = 0;
            if (!DecimalValue(t.digits, value)) {
                return Refused(TokenRefusal(t));
            }
            // A number that is not in the directory is skipped and uses up no task number.
            if (!Find(directory, value, index))
                continue;
            if (task >= 7) {
                last = i;
                break;
            }
            item(t, index);
            ++task;
        }
        // Either the final token or the one that met task 7; the latter is looked up a second time
        // here.
        const TelephoneToken &t = tokens.at(last);
        if (t.used) {
            quint32 value = 0;
            int index = 0;
            if (!DecimalValue(t.digits, value)) {
                return Refused(TokenRefusal(t));
            }
            if (Find(directory, value, index))
                item(t, index);
        }
        job.mode = 2;
        break;
    }
    case Clip: {
        // An empty call mode reads the cell, anything typed writes it. For 201 with address 2210,
        // this gives "gr cd1 3A10.Telephone 201" or, with "02" typed, "gw cd1 3A10 02.Telephone
        // 201".
        const bool write = !request.callMode.isEmpty();
        const QByteArray value = HexDigitsOnly(request.callMode);
        auto add = [&](const QByteArray &x, int index) {
            const QByteArray cell = CallModeAddress(directory.entry(index).cosAddress);
            job.items << (write ? "gw cd1 " + cell + " " + value + ".Telephone " + x
                                : "gr cd1 " + cell + ".Telephone " + x);
        };
        int lineNo = 0;
        for (const QByteArray &line : ReadNumberFile(request.numberFilePath)) {
            ++lineNo;
            const QByteArray x = HexDigitsOnly(line);
            quint32 number = 0;
            int index = 0;
            // File lines are not filtered by length here, so a line without any digit refuses the
            // whole start too. The line number, counted from 1, goes into the message.
            if (!DecimalValue(x, number)) {
                return Refused(LineRefusal(lineNo, line));
            }
            // Decimal numbers unknown to the directory are dropped silently, as they have no
            // address to build a command from.
            if (Find(directory, number, index))
                add(x, index);
        }
        for (const TelephoneToken &t : tokens) {
            if (!t.used)
                continue;
            quint32 number = 0;
            int index = 0;
            if (!DecimalValue(t.digits, number)) {
                return Refused(TokenRefusal(t));
            }
            if (Find(directory, number, index))
                add(t.digits, index);
        }
        // Every write is answered by a question that must be confirmed.
        job.mode = write ? 3 : 2;
        break;
    }
    case Cos: {
        int lineNo = 0;
        for (const QByteArray &line : ReadNumberFile(request.numberFilePath)) {
            ++lineNo;
            const QByteArray x = HexDigitsOnly(line);
            // Unlike clip, lines with fewer than 2 or more than 4 digits are skipped, so blank
            // lines do no harm.
            if (!UsedDigits(x))
                continue;
            quint32 number = 0;
            if (!DecimalValue(x, number)) {
                return Refused(LineRefusal(lineNo, line));
            }
            // At most 4 decimal digits are left here, so the value fits 16 bits. Targets are not
            // looked up yet; the engine gets the directory along with them.
            job.cosTargets << quint16(number);
        }
        for (const TelephoneToken &t : tokens) {
            if (!t.used)
                continue;
            quint32 number = 0;
            if (!DecimalValue(t.digits, number)) {
                return Refused(TokenRefusal(t));
            }
            job.cosTargets << quint16(number);
        }
        job.mode = 1;
        break;
    }
    default:
        job.error = QStringLiteral("No operation is chosen.");
        break;
    }
    return job;
}

TelephoneOperations::TelephoneOperations(OperationEngine &engine,
                                         const ExtensionDirectory &directory, Dialogs &dialogs)
    : engine_(engine), directory_(directory), dialogs_(dialogs)
{
}

bool TelephoneOperations::start(const TelephoneRequest &request,
                                std::function<OperationEngine::CosDigits()> digits)
{
    // An operation outside 0 to 4 ends here without a message, before the job builder could report
    // it.
    if (engine_.jobRunning() || request.operation < 0 || request.operation > 4)
        return false;
    const TelephoneJob job = BuildTelephoneJob(request, directory_);
    if (!job.ok()) {
        dialogs_.error(job.error);
        return false;
    }
    // Only the class-of-service change uses the digits callback; the other modes run a plain
    // command list.
    if (job.mode == 1)
        return engine_.startCosChange(job.cosTargets, directory_, std::move(digits));
    return engine_.startCommandList(job.mode, job.items);
}

void TelephoneOperations::stop(int operation, int task)
{
    // For the other operations, stopping means asking the engine to end its job. Monitoring is
    // ended by a command of its own, which needs the engine free, so the call does nothing while a
    // job runs.
    if (operation != TelephoneOperation::Monitor) {
        engine_.requestStop();
        return;
    }
    if (engine_.jobRunning())
        return;
    engine_.startCommandList(2, {MonitorStopItem(task)});
}
