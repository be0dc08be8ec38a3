/*
 * Runs a table read as a step function that the operation engine calls, and loads the same tables
 * from file without the engine. ButtonTabStartClick records the table in reading_ and starts the
 * job, step waits for the reply and decodes it, and jobEnded clears reading_ and sets the label.
 * Both ways of reading finish in storeBytes and then tableLoaded, and only with a valid block.
 */
#include "tables/core/TableReader.h"

#include "common/core/Dialogs.h"
#include "operations/core/OperationEngine.h"
#include "tables/core/TableBlock.h"
#include "tables/core/TableFile.h"
#include "terminal/core/TerminalScreen.h"

#include <QFileInfo>
#include <limits>

TableReader::TableReader(OperationEngine &engine, Dialogs &dialogs, QString workDir, Hooks hooks,
                         QObject *parent)
    : QObject(parent), engine_(engine), dialogs_(dialogs), workDir_(std::move(workDir)),
      hooks_(std::move(hooks))
{
    // The step captures this, so the reader must be alive whenever the engine runs it; the
    // connection below is dropped by Qt along with the reader.
    engine_.setTableReadStep([this](OperationEngine &e) { step(e); });
    connect(&engine_, &OperationEngine::jobEnded, this,
            [this](OperationEngine::EndReason r) { jobEnded(int(r)); });
}

bool TableReader::TimeoutFor(const QString &field, int table, qint32 &ticks)
{
    const QString t = field.trimmed();
    const TableInfo &info = TableCatalogue::Info(table);
    if (t.isEmpty()) {
        ticks = info.defaultTimeout;
        return true;
    }
    int seconds = 0;
    if (!OperationEngine::ParseTimeoutText(t, seconds))
        return false;
    // The product can pass 32 bits: 100,000,000 seconds at factor 24 is 2,400,000,000, which is
    // capped at 2,147,483,647. An ordinary 20 seconds for T6251 gives 480 ticks.
    const qint64 wide = qint64(seconds) * info.timeoutFactor;
    ticks = qint32(qMin<qint64>(wide, std::numeric_limits<qint32>::max()));
    return true;
}

void TableReader::setLabel3(const QString &text)
{
    label3_ = text;
    emit label3Changed(text);
}

bool TableReader::ButtonTabStartClick(int index)
{
    if (engine_.jobRunning())
        return false;
    if (index < 0 || index >= TableCatalogue::Count)
        return false;
    // The field is checked before the operator is told to wait.
    if (!engine_.checkTimeout())
        return false;
    qint32 ticks = 0;
    TimeoutFor(hooks_.timeoutText ? hooks_.timeoutText() : QString(), index, ticks);
    setLabel3(WaitText);
    pendingWriteError_.clear();
    // Set before the start because step and jobEnded use it to recognise the job as this reader's;
    // a refused start puts it back to -1.
    reading_ = index;
    if (!engine_.startCommandList(4, {QByteArray(TableCatalogue::Info(index).command)})) {
        reading_ = -1;
        setLabel3(ChoiceText);
        return false;
    }
    // Set only after a successful start, so a refused one leaves the engine's time-out untouched
    // by this method.
    engine_.TimeoutTicks = ticks;
    return true;
}

void TableReader::ButtonTabStopClick()
{
    setLabel3(ChoiceText);
    // Only a table read is stopped from here; another job's Stop is its own.
    if (reading_ >= 0 && engine_.jobRunning())
        engine_.requestStop();
}

void TableReader::step(OperationEngine &e)
{
    TerminalScreen &screen = e.screen();
    switch (e.EngineState) {
    case 1: {
        // The time-out is checked ahead of Stop and of the reply, so a tick that times out does
        // nothing more here.
        if (e.waitTimedOut())
            return;
        if (e.StopRequested) {
            e.endStopped();
            if (hooks_.send)
                hooks_.send(QByteArray(1, char(27)));
            return;
        }
        const int n = screen.lineCount();
        const int from = qMax(e.LineAtSend, 0);
        // At least three lines must stand from LineAtSend on before the scan begins: with
        // LineAtSend at 100, lineCount() has to reach 103.
        if (n - e.LineAtSend <= 2)
            return;
        int rc = -1;
        // Each tick scans again from the start of the reply, and the first closing line wins, so
        // anything printed after it stays out of the block.
        for (int i = from; i < n; ++i) {
            const QByteArray &line = screen.line(i);
            if (line.size() > 10 && line.startsWith("**RC") && line.endsWith("E0")) {
                rc = i;
                break;
            }
        }
        if (rc < 0)
            return;
        const int index = reading_;
        if (index < 0 || index >= TableCatalogue::Count) {
            // A mode-4 job this reader did not start: nothing to decode.
            e.endFailed();
            return;
        }
        e.setState(2);
        const TableInfo &info = TableCatalogue::Info(index);
        // The search range runs from the send position to the line before the closing one, so an
        // older dump of the same table higher on the screen cannot be picked up.
        const TableBlock::Block block = TableBlock::FromExchange(
            info, [&screen](int i) -> const QByteArray & { return screen.line(i); }, from, rc - 1);
        if (!block.valid()) {
            // Nothing is believed: the job ends first, then the operator is told.
            e.endFailed();
            if (block.status == TableBlock::Block::Status::ConversionError)
                dialogs_.error(QStringLiteral("'%1' is not a dump line of 16 hexadecimal bytes.\r\n"
                                              "%2 was not read.")
                                   .arg(QString::fromLatin1(block.badLine), info.name));
            else
                dialogs_.error(QStringLiteral("The exchange's reply does not hold the whole %1 "
                                              "table (%2 dump lines from %3 to %4).\r\n"
                                              "%1 was not read.")
                                   .arg(info.name)
                                   .arg(info.lines)
                                   .arg(QString::fromLatin1(TableBlock::ExpectedAddress(info, 0)),
                                        info.lastLineAddress));
            return;
        }
        // A failed write does not undo the read: the bytes are still stored and announced, and the
        // reason is kept until jobEnded can show it.
        pendingWriteError_ =
            TableFile::Write(TableFile::WritePath(workDir_, info.name), block.lines);
        storeBytes(block.bytes);
        emit tableLoaded(index, block.bytes);
        break;
    }
    case 2:
        e.completeItem();
        break;
    default:
        // Only the time-out check is done in other states; its result is not needed because
        // nothing follows it.
        e.waitTimedOut();
        break;
    }
}

void TableReader::jobEnded(int reason)
{
    // The engine reports the end of other jobs here too; with no table read under way they must
    // not change the label.
    if (reading_ < 0)
        return;
    // Cleared before the label changes, so a slot on label3Changed already sees tableBeingRead()
    // as -1.
    reading_ = -1;
    switch (OperationEngine::EndReason(reason)) {
    case OperationEngine::EndReason::TimedOut:
    case OperationEngine::EndReason::Failed:
        setLabel3(ErrorText);
        break;
    default:
        setLabel3(ChoiceText);
        break;
    }
    if (!pendingWriteError_.isEmpty()) {
        // Copied and cleared before the dialog opens, so the same error cannot be reported a
        // second time.
        const QString err = pendingWriteError_;
        pendingWriteError_.clear();
        dialogs_.error(err);
    }
}

void TableReader::storeBytes(const QByteArray &bytes)
{
    std::copy(bytes.begin(), bytes.begin() + qMin<qsizetype>(bytes.size(), TableArray.size()),
              TableArray.begin());
}

bool TableReader::ButtonRfromFClick(int index)
{
    if (index < 0 || index >= TableCatalogue::Count)
        return false;
    const TableInfo &info = TableCatalogue::Info(index);
    const QString path = TableFile::ReadPath(workDir_, info.name);
    if (!QFileInfo::exists(path)) {
        dialogs_.error("File with data (" + TableFile::DisplayName(workDir_, path) +
                       ") not found.");
        return false;
    }
    QString error;
    const TableBlock::Block block = TableFile::Read(info, path, &error);
    // The text is tested before the status because an unreadable file also comes back as NotFound,
    // which would otherwise be reported as a wrong table file.
    if (!error.isEmpty()) {
        dialogs_.error(error);
        return false;
    }
    if (block.status == TableBlock::Block::Status::ConversionError) {
        dialogs_.error(QStringLiteral("'%1' is not a dump line of 16 hexadecimal bytes.\r\n"
                                      "%2 was not read.")
                           .arg(QString::fromLatin1(block.badLine), info.name));
        return false;
    }
    if (!block.valid()) {
        dialogs_.error(QStringLiteral("This is not %1 Table File.").arg(info.name));
        return false;
    }
    storeBytes(block.bytes);
    emit tableLoaded(index, block.bytes);
    return true;
}
