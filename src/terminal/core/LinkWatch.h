#pragma once
// Keeps the serial line to the exchange up and says so when it is not.
//
// An always-on console is trusted to record everything the exchange prints,
// so the line never fails silently:
// - a port that cannot be opened gives one error box naming the device and
//   the system's reason (for a device without access rights: the group the
//   user needs), and panel 1 shows the line as down, its hint says why;
// - a port that fails while open (USB adapter pulled, pseudo-terminal ended)
//   shows as lost, and the month's log gets a time-stamped line for the loss
//   and one for the return;
// - while the line is down the same device is reopened every RetryMs, and
//   the console resumes by itself once it opens;
// - a send while the line is down is not sent (a job then ends with its
//   normal time-out); the first one of each outage tells the operator that
//   the line is down, every one shows a note in the status bar;
// - a write failure gives one box, and another only after a write has
//   succeeded in between;
// - a write that does not drain within StallMs (flow control held, a wedged
//   adapter) shows the line as stalled in panel 1 and gives one box per
//   stall;
// - a device that fails at every reopen would write a lost/back pair to the
//   log every few seconds: after FlapPairs pairs within FlapWindowMs, one
//   summary line per FlapWindowMs takes their place.
//
// Boxes are not shown here: problem() carries the text, and the window shows
// it after the current handler has returned (QueuedBoxes).

#include "common/core/Clock.h"
#include "terminal/core/SerialLink.h"

#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>

class LinkWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr int RetryMs = 2000;
    static constexpr qint64 StallMs = 10000;
    static constexpr int WriteCheckMs = 1000;
    static constexpr int FlapPairs = 3;
    static constexpr qint64 FlapWindowMs = 10 * 60000;

    enum class State {
        Closed, // not started, stopped, or no port selected
        Up,
        Down,    // could not be opened
        Lost,    // failed while open
        Stalled, // open, but what was written does not go out
    };

    // log: writes one line (without time stamp) to the month's log file.
    LinkWatch(SerialLink &link, std::function<void(const QByteArray &)> log,
              QObject *parent = nullptr);

    // Opens portName at baud; on failure reports it once and retries every
    // RetryMs. An empty port name leaves the line closed without a box.
    void start(const QString &portName, qint32 baud);
    // Closes the line for good (end of the run); no more retries.
    void stop();

    // Called before every send: true when the bytes may go to the link.
    // False while the line is not open; the operator is told.
    bool admit();

    // One reopening attempt (the retry timer's tick; tests call it).
    void retryTick();
    // Whether the line's writes are draining (a timer's tick while the line
    // is up; tests call it).
    void checkWrites();
    // Writes the flapping summary when its period is over (timer; tests).
    void checkSummary();
    // Reads the times of the summary and the stall rule (default: the
    // system's clock).
    void setClock(const Clock &clock) { clock_ = &clock; }

    State state() const { return state_; }
    QString portName() const { return portName_; }
    // Status panel 1: the device's name, followed by "down" or "lost" while
    // the line is not open.
    QString panelText() const;
    // Panel 1's hint: the device path, and why the line is down.
    QString panelHint() const;
    bool retrying() const { return retry_.isActive(); }

    // The box text for a failed open (exposed for tests of the wording).
    static QString openFailureText(const QString &portName, SerialLink::OpenFailure kind,
                                   const QString &systemText);

signals:
    // Panel 1 and its hint changed.
    void stateChanged();
    // A failure for an error box.
    void problem(const QString &text);
    // A short note for the status bar (a send that did not go out).
    void note(const QString &text);

private:
    void setState(State s);
    void onLost(const QString &reason);
    void onWriteFailed(const QString &reason);
    void writeLog(const QString &line);
    void lineBack();

    SerialLink &link_;
    std::function<void(const QByteArray &)> log_;
    QTimer retry_;
    State state_ = State::Closed;
    QString portName_;
    qint32 baud_ = 0;
    QString reason_;
    bool downTold_ = false;
    bool writeFailing_ = false;

    SystemClock systemClock_;
    const Clock *clock_ = &systemClock_;
    QTimer writeCheck_;
    qint64 drainedAtMs_ = 0; // the writes last went out (or none waited)
    QTimer summaryTimer_;
    std::deque<qint64> backTimes_; // returns within the flap window
    bool flapping_ = false;        // single lines give way to the summary
    int flapCount_ = 0;
    QDateTime flapSince_;
    qint64 flapSinceMs_ = 0;
};
