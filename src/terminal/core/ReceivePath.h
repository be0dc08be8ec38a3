#pragma once
// The receive path: every chunk the exchange sends (at most 12 bytes) passes
// here, in this order:
//   1. the remote services (one hook: the console core hands the chunk to
//      the remote user and then to the NMS link),
//   3. the hold: while the operator reads back ("View Capture") the chunk is
//      kept in the capture buffer and goes no further on its way to the
//      screen and the capture file; the lines it completes still reach the
//      watchers (lineCompleted) as they arrive,
//   4. the capture file's date check,
//   5. trimming: 20 lines leave the head once the current line passes the
//      line limit, unless an operation runs (its recorded line indices must
//      stay valid),
//   6. line assembly into the terminal screen (CR dropped, LF ends the line,
//      a chunk that starts with backspace first cuts as many characters as
//      it has bytes), with the selection-prompt check,
//   7. the lines the chunk completed go to the capture file in one write.
// Leaving the hold replays the buffer the same way.
//
// Each completed line keeps the time its last byte arrived (one clock
// reading per burst, or per chunk when the capture is written per chunk):
// the screen's lines keep theirs in memory (lineTime), and the capture file's
// lines take theirs to the day's times record. Held text keeps the times it
// arrived at, not the time the hold ended.
//
// The status texts (panels 0, 3 and 6, the capture image's hint) are read on
// demand; no signal is sent per chunk. The window refreshes panel 0 when the
// view repaints, which happens once per burst.

#include "common/core/Dialogs.h"
#include "terminal/core/CaptureFiles.h"
#include "terminal/core/ScreenLineTimes.h"
#include "terminal/core/TerminalScreen.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class ReceivePath : public QObject
{
    Q_OBJECT
public:
    // The exchange's selection menu; seeing it lets the next typed key skip
    // the automatic login.
    static constexpr char SelectionPrompt[] = "Input selection? (return to go back)  :  1";
    static constexpr int TrimLines = 20;
    // The scroll code that ends a scroll (slider released, wheel turned).
    static constexpr int ScrollEndCode = 8;

    enum class ScrollAction { None, EnterHold, LeaveHold };

    ReceivePath(TerminalScreen &screen, CaptureFiles *files, QObject *parent = nullptr);

    // Called with every chunk before the hold, also while the screen is held;
    // the services decide for themselves whether they take it (a remote
    // user logged in, NMS forwarding on).
    std::function<void(const QByteArray &)> remoteServices;
    // True while the operation timer runs: trimming waits.
    std::function<bool()> operationRunning;
    // Every completed line, with its number counted from the start of the
    // run (lines removed from the head included), once the chunk (or the
    // burst) has been handled: on the screen and written to the capture
    // file. Watchers that read lines here cannot delay or change anything.
    std::function<void(const QByteArray &line, quint64 number)> lineCompleted;

    // The clock that times the lines (the capture files' by default); none:
    // lines have no times.
    void setClock(const Clock *clock) { clock_ = clock; }
    // When the screen's line (absolute number, as lineCompleted counts)
    // arrived, in ms after midnight; LineTimes::None when not known (the
    // line being assembled, lines before the clock was set).
    qint32 lineTime(quint64 line) const { return screenTimes_.at(line); }
    // Inside lineCompleted: the clock reading the line was timed with (the
    // one the capture's times record holds), in ms since the epoch; -1 when
    // not known.
    qint64 deliveredArrivalMs() const;
    // Inside lineCompleted: where the line went in the capture file: its
    // day and its line there (from 0, as the times record numbers them);
    // line -1 when it did not go there (capture off, held, a write that
    // failed) or the file's lines are not known.
    struct CapturePlace {
        QDate day;
        qint64 line = -1;
    };
    CapturePlace deliveredCapturePlace() const { return delivering_.captured; }

    TerminalScreen &screen() { return screen_; }
    CaptureFiles *captureFiles() { return files_; }

    int lineLimit() const { return lineLimit_; }
    void setLineLimit(int limit) { lineLimit_ = limit; }

    bool captureView() const { return captureView_; }
    const QByteArray &captureBuffer() const { return captureBuffer_; }

    bool selectionPromptSeen() const { return selectionPromptSeen_; }
    void setSelectionPromptSeen(bool seen) { selectionPromptSeen_ = seen; }

    // Status panel 0: "Lines N".
    QString linesText() const;
    // Status panel 3: "File Open DD-MM-YY.CAP" / "File Closed".
    QString fileText() const;
    // Status panel 6: "Normal" / "Capture".
    QString viewText() const;
    // Hint of the capture image: "View Capture" / "Exit Capture".
    QString captureHint() const;

    // The scroll rule: maximum and position of the vertical range, lines the
    // view shows, scroll code of the message, and whether the hold is on.
    static ScrollAction scrollRule(int max, int pos, int visibleLines, int code, bool captureView);

    // Completed lines reach the capture file after every chunk (the
    // default), or, with this on, once per read burst: endOfBurst() runs
    // before control returns to the event loop, so nothing is painted that
    // is not on disk, at one write per burst instead of one per chunk.
    void setFlushAtBurstEnd(bool on) { flushAtBurstEnd_ = on; }

public slots:
    void endOfBurst() { handOn(); }
    // The serial line was lost: the line being assembled ends here, so the
    // first line after the return is not glued to it.
    void lineBroken();
    // The receive handler.
    void SerialPortNG1RxClusterEvent(const QByteArray &chunk);
    // Toggles the hold; leaving it replays what arrived meanwhile.
    void CaptureClick();
    // The terminal was scrolled by the operator; applies the scroll rule.
    void Memo1VericalScroll(int max, int pos, int visibleLines, int code);

public:
    // "Maximal Capture Lines": asks for a new line limit; a new value goes to
    // settings word 8 through setWord8 and clears the screen.
    void CaptureContextPopup(Dialogs &dialogs, bool ntPlatform,
                             const std::function<void(quint16)> &setWord8);

signals:
    // The hold was entered (true) or left: panel 6, the hint and the view's
    // colours follow.
    void holdChanged(bool held);
    // A capture or log file failed; the text names the file and the cause.
    // Reported once until the files work again.
    void ioError(const QString &text);

private:
    void trimIfDue();
    // When a line's last byte came: the time of day, and the day.
    struct Arrival {
        qint32 ms = LineTimes::None;
        qint64 day = 0; // Julian day
        bool operator==(const Arrival &) const = default;
    };
    void endLine(Arrival at);
    Arrival arrival();
    void report(const QString &err);
    void flushCapture();
    void deliverCompleted();
    void handOn();
    void assembleHeld(const char *p, qsizetype n);

    TerminalScreen &screen_;
    CaptureFiles *files_;
    int lineLimit_ = 60000;
    bool captureView_ = false;
    bool selectionPromptSeen_ = false;
    QByteArray captureBuffer_;
    QByteArray captureOut_;
    bool flushAtBurstEnd_ = false; // completed lines of the chunk, for one write
    QString lastError_;
    const Clock *clock_ = nullptr;
    Arrival arrival_;            // this burst's, read at its first line
    QList<qint32> captureTimes_; // one per line in captureOut_
    ScreenLineTimes screenTimes_;
    // The held chunks' arrival times: (end of the chunk in captureBuffer_,
    // time), one entry per change of time.
    std::vector<std::pair<qsizetype, Arrival>> heldTimes_;
    void holdTime();
    // Lines completed since the last delivery to lineCompleted.
    struct Completed {
        QByteArray line;
        quint64 number = 0;
        Arrival at;
        qsizetype captureAt = -1; // its line in captureOut_ until that is written
        CapturePlace captured;
    };
    QList<Completed> completed_;
    qsizetype unwritten_ = 0; // completed_ from here on may wait in captureOut_
    Completed delivering_;    // the line lineCompleted is called for
    // The last arrival turned into time since the epoch: a burst's lines
    // share one, and the turning asks the time zone (a file read) each time.
    mutable Arrival epochOf_;
    mutable qint64 epochMs_ = -1;
    // While held: the line being assembled from the held text and the number
    // it will have on the screen; replaying_ while the held text goes onto
    // the screen (its lines were handed on as they arrived).
    QByteArray heldLine_;
    quint64 heldNumber_ = 0;
    bool replaying_ = false;
};
