/*
 * Drives a job over the serial link one step per tick: a start method checks its input, fills the
 * job fields and calls beginJob, and Timer1Timer then passes each permitted tick to the step
 * method of the mode. State 0 notes the current line count and sends; the later states compare the
 * screen with that mark until the answer shows, confirm where the exchange asks, and move on to
 * the next item. Each change of state goes through setState, which restarts the time-out count. A
 * job ends through endJob, or through waitTimedOut when an answer stays away.
 */
#include "operations/core/OperationEngine.h"

#include "common/core/Cp1251.h"
#include "common/core/Dialogs.h"
#include "operations/core/ExtensionDirectory.h"
#include "terminal/core/SenderGate.h"
#include "terminal/core/TerminalScreen.h"

OperationEngine::OperationEngine(TerminalScreen &screen, SenderGate &gate, Dialogs &dialogs,
                                 Hooks hooks, QObject *parent)
    : QObject(parent), screen_(screen), gate_(gate), dialogs_(dialogs), hooks_(std::move(hooks))
{
    Timer1.setInterval(TickIntervalMs);
    connect(&Timer1, &QTimer::timeout, this, &OperationEngine::Timer1Timer);
}

// Leaves ticks untouched when it refuses the text. Zero is accepted and makes the first waiting
// tick a time-out.
bool OperationEngine::ParseTimeoutText(const QString &text, int &ticks)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        ticks = DefaultTimeoutTicks;
        return true;
    }
    // Nine digits give 999999999 at most, which fits an int; ten could overflow it.
    if (t.size() > 9)
        return false;
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return false;
    ticks = t.toInt();
    return true;
}

void OperationEngine::SplitItem(const QByteArray &item, QByteArray &command, QByteArray &status)
{
    const qsizetype dot = item.indexOf('.');
    if (dot < 0) {
        command.clear();
        status = item;
        return;
    }
    command = item.left(dot + 1);
    status = item.mid(dot + 1);
}

bool OperationEngine::checkTimeout()
{
    // Without a timeoutText hook the text counts as empty, which gives the default of 20 ticks.
    const QString text = hooks_.timeoutText ? hooks_.timeoutText() : QString();
    int ticks = 0;
    if (ParseTimeoutText(text, ticks))
        return true;
    dialogs_.error(QStringLiteral("Idle TimeOut (sec) \"%1\" is not a whole number of seconds.\r\n"
                                  "No operation was started.")
                       .arg(text));
    return false;
}

// Switching the ticks off does not end a job: running_ stays true and Timer1Timer can be called by
// hand. Switching them on again in mid-job restarts the timer.
void OperationEngine::setAutomaticTicks(bool on)
{
    automaticTicks_ = on;
    if (!on)
        Timer1.stop();
    else if (running_)
        Timer1.start();
}

bool OperationEngine::startCommandList(quint8 mode, const QList<QByteArray> &items)
{
    if (running_ || !checkTimeout())
        return false;
    // The value is stored once for the whole job, so a later edit of the field takes effect at the
    // next start.
    ParseTimeoutText(hooks_.timeoutText ? hooks_.timeoutText() : QString(), TimeoutTicks);
    PendingCommands = items;
    CommandIndex = 0;
    OperationMode = mode;
    EngineState = 0;
    TickCount = 0;
    // Clears a stop requested while no job ran; it would otherwise end this job after its first
    // item.
    StopRequested = false;
    beginJob();
    return true;
}

bool OperationEngine::startCosChange(const QList<quint16> &targets,
                                     const ExtensionDirectory &directory,
                                     std::function<CosDigits()> digits)
{
    if (running_)
        return false;
    // This limit also keeps the count within quint16 for CosTargetCount below.
    if (targets.size() > CosTargetCapacity) {
        dialogs_.error(QStringLiteral("%1 telephones were given for the class-of-service change; "
                                      "at most %2 can be changed in one run.\r\n"
                                      "No operation was started.")
                           .arg(targets.size())
                           .arg(CosTargetCapacity));
        return false;
    }
    if (!checkTimeout())
        return false;
    ParseTimeoutText(hooks_.timeoutText ? hooks_.timeoutText() : QString(), TimeoutTicks);
    CosTargets.assign(targets.begin(), targets.end());
    CosTargetCount = quint16(targets.size());
    // The position is 1-based. With no targets it already lies beyond the count of 0, so the first
    // tick ends the job as Completed.
    CosTargetPos = 1;
    FoundIndex = 0;
    CosData.clear();
    // Only the address is kept, so the caller's directory must outlive the job.
    directory_ = &directory;
    cosDigits_ = std::move(digits);
    CommandIndex = 0;
    OperationMode = 1;
    EngineState = 0;
    TickCount = 0;
    StopRequested = false;
    beginJob();
    return true;
}

// Nothing is sent here; the first command goes out at the first tick.
void OperationEngine::beginJob()
{
    running_ = true;
    if (automaticTicks_)
        Timer1.start();
    if (OperationMode == 1)
        setProgress(0, CosTargetCount);
    else
        setProgress(0, int(PendingCommands.size()));
}

// jobEnded is emitted last, when running_ is false and the fields are settled, so a slot may start
// the next job from it without this method overwriting anything afterwards.
void OperationEngine::endJob(const QByteArray &panel7, EndReason reason)
{
    // The timer stops before anything else, so no tick sees a job half ended.
    running_ = false;
    Timer1.stop();
    if (OperationMode != 1)
        PendingCommands.clear();
    setPanel7(panel7);
    emit labelsCleared();
    progress_.clear();
    emit progressChanged(progress_);
    emit jobEnded(reason);
}

void OperationEngine::endStopped()
{
    endJob("Stoped", EndReason::Stopped);
}

void OperationEngine::endFailed()
{
    endJob("Error", EndReason::Failed);
}

void OperationEngine::sendToPort(const QByteArray &bytes)
{
    // An empty text sends nothing: an item without "." only shows its text.
    if (!bytes.isEmpty() && hooks_.send)
        hooks_.send(bytes);
}

void OperationEngine::setPanel7(const QByteArray &text)
{
    panel7_ = text;
    emit panel7Changed(text);
}

void OperationEngine::setProgress(int done, int all)
{
    progress_ = QStringLiteral("%1/%2").arg(done).arg(all);
    emit progressChanged(progress_);
}

void OperationEngine::writeLogLine(const QByteArray &entry)
{
    if (!hooks_.captureOn || !hooks_.captureOn() || !hooks_.writeLog)
        return;
    hooks_.writeLog(entry);
}

void OperationEngine::Timer1Timer()
{
    if (!running_)
        return;
    // Ticks that arrive while the login pumps messages must not act.
    if (gate_.loginInProgress())
        return;
    // The job can end while the login runs, so running_ is tested again on both outcomes: a failed
    // login must not end it a second time, and a successful one must not step a finished job.
    if (!gate_.loginIfDue()) {
        if (running_)
            endJob("Stoped", EndReason::LoginFailed);
        return;
    }
    if (!running_)
        return;
    // A running job counts as activity.
    gate_.setIdleMinutes(0);

    if (OperationMode == 1)
        stepCos();
    else
        stepCommandList();
}

bool OperationEngine::waitTimedOut()
{
    // The tick is counted before the comparison: with a limit of 20, twenty waiting ticks return
    // false and the 21st ends the job.
    ++TickCount;
    if (TickCount <= TimeoutTicks)
        return false;
    // The status text is copied and the job marked as ended before the dialog opens. A tick that
    // arrives while the dialog is up then finds no running job, and the message still names the
    // command that was waiting.
    const QByteArray status = panel7_;
    running_ = false;
    Timer1.stop();
    emit labelsCleared();
    dialogs_.error(
        QStringLiteral("Error in state = %1 by %2").arg(EngineState).arg(DecodeCp1251(status)));
    setPanel7("Error");
    TickCount = 0;
    if (OperationMode != 1)
        PendingCommands.clear();
    progress_.clear();
    emit progressChanged(progress_);
    emit jobEnded(EndReason::TimedOut);
    return true;
}

void OperationEngine::completeItem()
{
    setState(0);
    // The whole item is logged, command and status text together, and before the stop check, so a
    // command that completed is in the log even when the job stops right after it. A stop
    // requested during the last item ends the job as Stopped, not Completed.
    writeLogLine(PendingCommands.value(CommandIndex));
    ++CommandIndex;
    if (StopRequested) {
        endStopped();
        return;
    }
    setProgress(CommandIndex, int(PendingCommands.size()));
}

bool OperationEngine::newLines(int minimum, int from) const
{
    return screen_.lineCount() - from >= minimum;
}

bool OperationEngine::completionLineSeen(bool limitLength) const
{
    const int n = screen_.lineCount();
    // LineAtSend is the line count at the time of sending, hence the index of the first line that
    // came afterwards; an "E0" left by an earlier command is not seen. With the limit on, a line
    // of 41 characters still counts and one of 42 does not.
    for (int i = qMax(LineAtSend, 0); i < n; ++i) {
        const QByteArray &line = screen_.line(i);
        if (line.size() >= 2 && line.endsWith("E0") &&
            (!limitLength || line.size() < CompletionLineLimit))
            return true;
    }
    return false;
}

bool OperationEngine::promptSeen() const
{
    // The screen text ends in "?" and its line end: the question's line is
    // complete and nothing has arrived after it.
    const QByteArray tail = screen_.tailText(3);
    return tail.size() == 3 && tail.at(0) == '?';
}

void OperationEngine::stepCommandList()
{
    // Reached on the tick after the last item completed, or on the first tick when the list is
    // empty.
    if (CommandIndex >= PendingCommands.size()) {
        endJob("Stoped", EndReason::Completed);
        return;
    }
    if (EngineState == 0) {
        // Must be noted before the command goes out, or lines of the answer could fall before the
        // mark and be missed.
        LineAtSend = screen_.lineCount();
        QByteArray command, status;
        SplitItem(PendingCommands.at(CommandIndex), command, status);
        setPanel7(status);
        sendToPort(command);
        setState(1);
        return;
    }
    switch (OperationMode) {
    case 2:
        stepMode2();
        break;
    case 3:
        stepMode3();
        break;
    case 4:
        // Without a table step, as with an unknown mode, the sent item just waits until the
        // time-out ends the job.
        if (tableStep_)
            tableStep_(*this);
        else
            waitTimedOut();
        break;
    default:
        waitTimedOut();
        break;
    }
}

// The time-out is counted before the screen is looked at, and once it ends the job the method must
// return at once. Recognising the answer only changes the state; logging and moving on follow at
// the next tick.
void OperationEngine::stepMode2()
{
    switch (EngineState) {
    case 1:
        if (waitTimedOut())
            return;
        if (newLines(3, LineAtSend) && completionLineSeen(true))
            setState(2);
        break;
    case 2:
        completeItem();
        break;
    }
}

// States 1 and 3 wait, each with its own full time-out, while 2 and 4 act without waiting. The
// completion line may be of any length here, unlike in mode 2.
void OperationEngine::stepMode3()
{
    switch (EngineState) {
    case 1:
        if (waitTimedOut())
            return;
        if (promptSeen())
            setState(2);
        break;
    case 2:
        // The exchange asks before it writes; confirm. LineAtSend stays at
        // the command, so the completion is counted from there.
        sendToPort("y.");
        setState(3);
        break;
    case 3:
        if (waitTimedOut())
            return;
        if (newLines(3, LineAtSend) && completionLineSeen(false))
            setState(4);
        break;
    case 4:
        completeItem();
        break;
    }
}

// One target runs through states 0 to 5: send the read, find the dump line, send the write, wait
// for the question, confirm, wait for the end. State 2 can cut this short when there is nothing to
// write, or go back to 0 to read the cell again.
void OperationEngine::stepCos()
{
    if (CosTargetPos > CosTargetCount) {
        endJob("Stoped", EndReason::Completed);
        return;
    }
    const quint16 target = CosTargets[CosTargetPos - 1];
    const QByteArray number = QByteArray::number(target);

    // Ends work on the current target. A requested stop is honoured here, between targets, so a
    // write already begun is not left unconfirmed by it.
    auto nextTarget = [&] {
        setState(0);
        ++CosTargetPos;
        if (StopRequested) {
            endStopped();
            return;
        }
        setProgress(CosTargetPos - 1, CosTargetCount);
    };

    switch (EngineState) {
    case 0: {
        LineAtSend = screen_.lineCount();
        setPanel7("Telephone " + number);
        int index = 0;
        if (!directory_ || !directory_->FindExtension(target, index)) {
            // Not in the directory: skipped without a word; the next target
            // comes at the next tick.
            ++CosTargetPos;
            setProgress(CosTargetPos - 1, CosTargetCount);
            return;
        }
        FoundIndex = quint16(index);
        sendToPort("gr cd1 " + directory_->entry(FoundIndex).cosAddress + ".");
        setState(1);
        break;
    }
    case 1: {
        if (waitTimedOut())
            return;
        if (!newLines(4, LineAtSend))
            return;
        // The dump line carries the address in characters 2 to 5.
        const QByteArray &address = directory_->entry(FoundIndex).cosAddress;
        const int n = screen_.lineCount();
        for (int i = qMax(LineAtSend, 0); i < n; ++i) {
            const QByteArray &line = screen_.line(i);
            // The length test guarantees that characters 8 and 9, read in state 2, exist.
            if (line.size() > 9 && line.mid(1, 4) == address) {
                MatchedLine = i;
                setState(2);
                return;
            }
        }
        break;
    }
    case 2: {
        // Asked for at each target, so digits edited during the run apply from the next target
        // that reaches this state.
        const CosDigits digits = cosDigits_ ? cosDigits_() : CosDigits{};
        if (digits.nonDisplayable.isEmpty() && digits.displayable.isEmpty()) {
            // Nothing to write: the job only shows the cells.
            nextTarget();
            return;
        }
        // The operator may have cleared the screen (new line limit) since the
        // reply came: the cell's digits are no longer known, so read it again.
        if (MatchedLine >= screen_.lineCount()) {
            setState(0);
            return;
        }
        // Character 8 holds the non-displayable class, character 9 the
        // displayable one; an empty edit keeps what the cell holds.
        const QByteArray &line = screen_.line(MatchedLine);
        // With the line " 1A2F  35 " the cell holds 3 and 5; an empty first edit and "7" in the
        // second give CosData "37" and the command "gw cd1 1A2F 37.".
        CosData = (digits.nonDisplayable.isEmpty() ? line.mid(7, 1) : digits.nonDisplayable) +
                  (digits.displayable.isEmpty() ? line.mid(8, 1) : digits.displayable);
        sendToPort("gw cd1 " + directory_->entry(FoundIndex).cosAddress + " " + CosData + ".");
        setState(3);
        break;
    }
    case 3:
        if (waitTimedOut())
            return;
        if (promptSeen())
            setState(4);
        break;
    case 4:
        sendToPort("y.");
        setState(5);
        break;
    case 5:
        if (waitTimedOut())
            return;
        // Counted from the dump line found in state 1, not from LineAtSend: that line and at least
        // seven after it must be on the screen.
        if (screen_.lineCount() - MatchedLine >= 8) {
            // The entry has the same form as a command item, command first and status text after
            // the ".", and is written before nextTarget moves the position on.
            writeLogLine("gw cd1 " + directory_->entry(FoundIndex).cosAddress + " " + CosData +
                         ".Telephone " + number);
            nextTarget();
        }
        break;
    }
}
