#pragma once
// The operation engine runs every automated job against the exchange: one
// command at a time, sent through the serial link, with the answer recognised
// by reading the terminal screen. A job is a state machine advanced by at most
// one step per tick of Timer1 (1000 ms), which runs only while a job runs.
//
//   mode 1  class-of-service change: read a cell (gr cd1), rewrite it
//           (gw cd1), confirm (y.), log; one target extension after another
//   mode 2  command list: send each item, wait for its completion line
//   mode 3  confirmed command list: each command is answered by a question
//           that the engine confirms with "y."
//   mode 4  table read: its waiting states belong to the table reader, which
//           plugs them in with setTableReadStep(); the frame is shared
//
// A command item is the command up to and including its first ".", followed
// directly by the status text shown while it runs:
//   "force ext nr 2345 oos.Telephone 2345"
//
// Every tick first follows the senders' rule (SenderGate): nothing happens
// while a login is in progress; a login that is due runs first and, when it
// fails, ends the job before anything is sent.
//
// The engine looks only at the lines received since the command was sent and
// at the screen's tail, so a tick costs the same however long the screen is.
// While a job runs the receive path must not trim the screen (jobRunning()),
// so recorded line indices stay valid.
//
// The window shows what the engine reports: panel7Changed (status panel 7),
// progressChanged (status panel 9: "k/n" while a job runs), labelsCleared
// (Label26 and Label27 emptied at every end of a job).

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

class Dialogs;
class ExtensionDirectory;
class SenderGate;
class TerminalScreen;

class OperationEngine : public QObject
{
    Q_OBJECT
public:
    // Everything the engine reaches outside itself.
    struct Hooks {
        // SendToPort: the bytes go out unchanged.
        std::function<void(const QByteArray &)> send;
        // Appends one entry to the month's log file and flushes it at once;
        // the log file puts the "dd-mm-yy hh:nn:ss " stamp in front of it
        // (CaptureFiles::writeLog).
        std::function<void(const QByteArray &)> writeLog;
        // The "Capture File" switch: log lines are written only while it is on.
        std::function<bool()> captureOn;
        // The text of the "Idle TimeOut (sec)" field (Edit2).
        std::function<QString()> timeoutText;
    };

    // The class digits written by mode 1, read again for every target:
    // non-displayable first, displayable second (EditNDcos, EditDcos).
    struct CosDigits {
        QByteArray nonDisplayable;
        QByteArray displayable;
    };

    enum class EndReason { Completed, Stopped, TimedOut, LoginFailed, Failed };

    static constexpr int TickIntervalMs = 1000;
    static constexpr int DefaultTimeoutTicks = 20;
    // A mode-2 completion line must be shorter than this.
    static constexpr int CompletionLineLimit = 42;
    // The class-of-service change takes at most this many targets.
    static constexpr int CosTargetCapacity = 2048;

    OperationEngine(TerminalScreen &screen, SenderGate &gate, Dialogs &dialogs, Hooks hooks,
                    QObject *parent = nullptr);

    // Time-out in ticks from the Edit2 text: empty gives 20; anything but a
    // whole decimal number (blanks around it allowed) is refused.
    static bool ParseTimeoutText(const QString &text, int &ticks);
    // Splits a command item at its first ".": the command (with the ".") and
    // the status text. An item without "." sends nothing and shows itself.
    static void SplitItem(const QByteArray &item, QByteArray &command, QByteArray &status);

    // False, after telling the operator, when the current Edit2 text would
    // refuse a start.
    bool checkTimeout();

    // Starts a mode-2 or mode-3 job (or mode 4 with a table step plugged in).
    // Refused (false, nothing changes) while a job runs or when Edit2 is not
    // a number (the operator is told).
    bool startCommandList(quint8 mode, const QList<QByteArray> &items);
    // Starts the class-of-service change of the targets (mode 1). The digits
    // provider is called at every target. Refused also with more targets than
    // CosTargetCapacity.
    bool startCosChange(const QList<quint16> &targets, const ExtensionDirectory &directory,
                        std::function<CosDigits()> digits);

    // Stop buttons: honoured when the current command completes.
    void requestStop() { StopRequested = true; }

    // Timer1 is enabled: a job runs. Keys are not sent, no other job starts
    // and the screen is not trimmed meanwhile.
    bool jobRunning() const { return running_; }
    QTimer &timer1() { return Timer1; }
    // Tests and benchmarks drive the tick themselves: the timer is not
    // started when automatic ticks are off.
    void setAutomaticTicks(bool on);

    // Mode 4 (table read): the table reader's step for every state but 0,
    // which the engine runs (sending the single item).
    void setTableReadStep(std::function<void(OperationEngine &)> step)
    {
        tableStep_ = std::move(step);
    }

    // Building blocks for the table reader's states.
    TerminalScreen &screen() { return screen_; }
    // Counts a waiting tick; on a time-out ends the job with the error report
    // and returns true (the caller returns at once).
    bool waitTimedOut();
    // Completes the current item (log line, stop check, next index).
    void completeItem();
    // Ends the job now with "Stoped" (a stop honoured while waiting).
    void endStopped();
    // Ends the job now with "Error": the reply came but could not be used
    // (a table block that does not hold the table). Nothing is logged; the
    // caller reports the reason after this returns.
    void endFailed();
    void setState(quint8 state)
    {
        EngineState = state;
        TickCount = 0;
    }

    QByteArray panel7Text() const { return panel7_; }
    QString progressText() const { return progress_; }

    // Engine state (read by tests and by the table reader).
    quint8 OperationMode = 0;
    quint8 EngineState = 0;
    qint32 TickCount = 0; // wide enough for any time-out the field can hold
    qint32 TimeoutTicks = DefaultTimeoutTicks;
    qint32 LineAtSend = 0;
    qint32 MatchedLine = 0;
    qint32 CommandIndex = 0;
    bool StopRequested = false;
    QList<QByteArray> PendingCommands;

    std::vector<quint16> CosTargets;
    quint16 CosTargetCount = 0;
    quint16 CosTargetPos = 0;
    quint16 FoundIndex = 0;
    QByteArray CosData;

public slots:
    // One tick of Timer1.
    void Timer1Timer();

signals:
    void panel7Changed(const QByteArray &text);
    void progressChanged(const QString &text);
    void labelsCleared();
    void jobEnded(OperationEngine::EndReason reason);

private:
    void beginJob();
    void endJob(const QByteArray &panel7, EndReason reason);
    void sendToPort(const QByteArray &bytes);
    void setPanel7(const QByteArray &text);
    void setProgress(int done, int all);
    void writeLogLine(const QByteArray &entry);

    void stepCommandList();
    void stepMode2();
    void stepMode3();
    void stepCos();

    bool newLines(int minimum, int from) const;
    bool completionLineSeen(bool limitLength) const;
    bool promptSeen() const;

    TerminalScreen &screen_;
    SenderGate &gate_;
    Dialogs &dialogs_;
    Hooks hooks_;
    QTimer Timer1;
    bool running_ = false;
    bool automaticTicks_ = true;
    QByteArray panel7_ = "Stoped";
    QString progress_;
    const ExtensionDirectory *directory_ = nullptr;
    std::function<CosDigits()> cosDigits_;
    std::function<void(OperationEngine &)> tableStep_;
};
