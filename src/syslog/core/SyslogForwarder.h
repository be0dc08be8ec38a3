#pragma once
// The syslog forwarder: the exchange's lines and alarms to the site's
// collector, over RELP or plain TCP, with nothing lost across outages and
// restarts of either side.
//
// How it works. The capture files are the queue (CaptureQueue): the
// forwarder reads completed lines from them, sends one message per line and
// one more per alarm (SyslogMessage), and keeps a checkpoint
// (SyslogCheckpoint) of the first line the collector has not acknowledged
// and of how far it had sent. After a broken session, and after a restart
// of the console, it sends again from the checkpoint: lines the collector
// may already hold are counted as sent again ("resent"), and there are at
// most a window of them. With capture off, lines wait in a queue in memory
// bounded by MemoryQueueLines and MemoryQueueBytes; lines that find it full
// are dropped, counted and logged.
//
// RELP acknowledges each message ("rsp 200") after the collector took it;
// the forwarder speaks the protocol itself (RelpFrames) so that it knows
// which message each answer is for. Plain TCP has no answers: a message
// counts as delivered once the system has taken it for sending, and the
// status says so.
//
// The forwarder lives on a thread of its own with its own event loop
// (SyslogService starts it): the screen, the capture file, the remote user
// and the NMS link never wait for it. The console hands it completed lines
// through post(), which takes a lock only long enough to append.

#include "alarms/core/AlarmMatcher.h"
#include "common/core/Clock.h"
#include "common/core/LineTimes.h"
#include "syslog/core/CaptureQueue.h"
#include "syslog/core/RelpFrames.h"
#include "syslog/core/SyslogCheckpoint.h"
#include "syslog/core/SyslogMessage.h"
#include "syslog/core/SyslogSettings.h"

#include <QMutex>
#include <QObject>
#include <QTimer>

#include <deque>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class QTcpSocket;

struct SyslogStatus {
    enum class State { Off, Connecting, Open, Down, Stalled };
    State state = State::Off;
    quint64 behind = 0; // lines not yet acknowledged (written, over TCP)
    quint64 lines = 0;  // line messages acknowledged, each once
    quint64 alarms = 0; // alarm messages acknowledged, each once
    // Messages sent again after a broken session or a restart that the
    // collector had acknowledged (written, over TCP) before: it holds each of
    // them twice, unless it lost what it had confirmed.
    quint64 resentConfirmed = 0;
    // Messages sent again that had gone out without an answer: the collector
    // holds each of them twice at most.
    quint64 resentUnconfirmed = 0;
    quint64 dropped = 0;      // lines lost from the memory queue (capture off)
    quint64 unanswered = 0;   // messages sent and not yet acknowledged (the window's use)
    bool writtenOnly = false; // plain TCP
    QString peer;             // host:port
    QString reason;           // why it is down or stalled
};
Q_DECLARE_METATYPE(SyslogStatus)

// The status panel: "Syslog off", "Syslog 12 345 behind", "Syslog down,
// 12 345 behind", ...; over plain TCP "written" stands for delivered.
QString SyslogStatusText(const SyslogStatus &s);
// "sent again 3 messages the collector had confirmed (one more copy there
// each) and 12 unconfirmed (at most one more copy each)"; over TCP written
// and not written, both bounds.
QString SyslogResentText(const SyslogStatus &s);
// "12 345".
QString SyslogGroupedNumber(quint64 n);

struct SyslogTiming {
    int connectMs = 10000;
    int ackTimeoutMs = 15000; // no answer to the oldest message for this long: stalled
    int retryMinMs = 1000;
    int retryMaxMs = 30000;
    int relpWindow = 128; // messages sent and not yet acknowledged, at most
    int tcpWindow = 1024; // messages handed to the socket and not yet written
    int statusMs = 500;
    // Arrival times of captured lines waiting for the reader to meet them
    // (a flood's worth: the reader may be a minute behind the screen).
    int timeHints = 65536;
    int repeatMs = 60000; // a break like the one before within this long: counted, not logged
};
Q_DECLARE_METATYPE(SyslogTiming)

class SyslogForwarder : public QObject
{
    Q_OBJECT
public:
    static constexpr int MemoryQueueLines = 20000;
    static constexpr qsizetype MemoryQueueBytes = 4 * 1024 * 1024;
    // Lines handed over and not yet taken by the forwarder's thread.
    static constexpr qsizetype InboxBytes = 8 * 1024 * 1024;
    // A damaged checkpoint: the days sent again at most (today included).
    static constexpr int DamagedCheckpointDays = 7;

    SyslogForwarder(const Clock &clock, const QString &programFolder);
    ~SyslogForwarder() override;

    // Any thread: a completed line, the time it arrived, and whether it went
    // to the capture file.
    void post(const QByteArray &line, qint64 arrivalMs, bool captured, const QDate &captureDay = {},
              qint64 captureLine = -1);

    static QString checkpointPath(const QString &programFolder);

public slots:
    void configure(const SyslogSettings &s, const QList<AlarmRule> &rules,
                   const SyslogTiming &timing);
    void setRules(const QList<AlarmRule> &rules);
    // Stores the checkpoint and closes the session (the end of the run).
    void shutdown();

signals:
    void statusChanged(const SyslogStatus &status);
    // A line for the month's log (outages, returns, counts, drops).
    void logLine(const QString &text);

private slots:
    void drainInbox();
    void connectNow();
    void onConnected();
    void onReadyRead();
    void onBytesWritten(qint64 n);
    void onSocketError();
    void onAckTimeout();
    void emitStatus();

private:
    struct Flight {
        quint32 txnr = 0;
        qint64 endByte = 0; // plain TCP: written when the count passes this
        bool lastOfLine = false;
        bool alarm = false;
        bool memory = false;
        bool acked = false;
        bool again = false;   // acknowledged in a session that broke: counted then
        bool refused = false; // answered with a refusal
        CapturePosition after;
    };
    // A captured line's message acknowledged in a session that broke behind
    // one that was not (answers out of order, or a line's message before its
    // alarm's): sent again, it is a repeat for certain.
    // A message the collector refused is known not taken: sent again, it is
    // no repeat either way.
    struct AckedBefore {
        CapturePosition after;
        bool alarm = false;
        bool refused = false;
    };
    std::vector<AckedBefore> ackedBefore_;
    // What is known of a line's messages from a session that broke, one bit
    // each: the line's or the alarm's message, confirmed or refused.
    static constexpr quint8 KnownBit(bool alarm, bool refused)
    {
        return quint8((alarm ? 2 : 1) << (refused ? 2 : 0));
    }
    // Counts a message sent again by what is known of it; true when the
    // collector had confirmed it (it is not delivered a second time).
    bool countResend(bool sentBefore, quint8 known, bool alarm);
    struct Pending {
        QByteArray text;
        qint64 ms = -1;
        bool sentBefore = false; // in a session that broke
        quint8 ackedBefore = 0;  // of its messages: KnownBit()
    };

    void stopSession();
    void breakSession(const QString &reason, SyslogStatus::State next = SyslogStatus::State::Down);
    void scheduleRetry();
    void pump();
    // rule: the alarm rule the line matches, or -1.
    // sentBefore: the line went out in a session that broke; ackedBefore: what
    // the collector said of its messages then (KnownBit()).
    void sendLine(const SyslogLine &line, int rule, bool memory, const CapturePosition &after,
                  bool sentBefore, quint8 ackedBefore);
    void sendMessage(const QByteArray &msg, bool lastOfLine, bool alarm, bool memory,
                     const CapturePosition &after, bool again);
    void acknowledge(quint32 txnr);
    void confirmedBack();
    void checkWritten();
    void popAcknowledged();
    void markCheckpoint();
    void storeCheckpoint();
    void handleFrame(const RelpFrame &f);
    qint64 timeHint(const QByteArray &text);
    // The time from the day's line-times record; reload: read the record
    // again when it ends before the line (at most once a second).
    qint64 recordedTime(const QDate &day, quint64 number, bool reload = true);
    void setState(SyslogStatus::State s, const QString &reason = {});
    // The messages between the checkpoint and how far the run before sent.
    quint64 messagesSentBefore();
    void log(const QString &text);
    int window() const;

    const Clock &clock_;
    QString folder_;
    SyslogSettings settings_;
    SyslogTiming timing_;
    SyslogOrigin origin_;
    AlarmMatcher matcher_;
    bool configured_ = false;

    CheckpointFile cpFile_;
    SyslogCheckpoint cp_;
    bool cpDirty_ = false;
    bool cpFlushQueued_ = false;
    CaptureQueue queue_;

    QTcpSocket *socket_ = nullptr;
    RelpReader reader_;
    quint32 txnr_ = 1;
    quint32 openTxnr_ = 0;
    bool open_ = false;
    qint64 queuedBytes_ = 0;  // bytes handed to the socket this session
    qint64 writtenBytes_ = 0; // of them written
    // Plain TCP: how many bytes the peer had taken, and when (steady ms).
    static constexpr int TcpSettleMs = 300;
    std::deque<std::pair<qint64, qint64>> takenSamples_;
    // Over TLS the system counts the encrypted stream: for each count of
    // bytes written, where the stream ended then (plain, encrypted).
    std::deque<std::pair<qint64, qint64>> tlsMarks_;
    qint64 tlsTaken_ = 0;
    // The bytes the system has handed on and the peer acknowledged, and the
    // largest receive window the peer has offered this session.
    bool tcpInfo(qint64 *acked, qint64 *handed, qint64 *window) const;
    qint64 peerWindow_ = 0;
    // Captured lines counted written this session that a peer which stopped
    // reading may still hold unread (and throw away as it closes): its
    // system takes more than the window it offers (a first window of 64 KiB
    // with 128 KiB of buffer; 160 KiB seen unread), so four of its largest
    // windows. When the session breaks they go again, counted as written
    // before.
    static constexpr int WrittenWindows = 4;
    struct Written {
        qint64 endByte = 0;
        bool alarm = false;
        CapturePosition from, after; // where the line starts, and its end
    };
    std::deque<Written> written_;
    std::deque<Flight> flights_;
    int flightLines_ = 0; // captured lines in flight

    // Lines read from the capture files and not yet sent.
    std::deque<CaptureItem> ahead_;
    std::deque<Pending> memory_;
    qsizetype memoryBytes_ = 0;
    size_t memorySent_ = 0; // the head of memory_ that is in flight
    quint64 droppedSinceLog_ = 0;

    // The arrival times handed over, in order, and by the hash of the line's
    // text the numbers of the hints with that text (oldest first): a hint
    // for a line the reader has passed cannot hide the ones after it.
    struct Hint {
        size_t hash = 0; // of the line's text
        qint64 ms = -1;
    };
    std::deque<Hint> hints_;
    quint64 hintBase_ = 0; // the number of hints_.front()
    std::unordered_map<size_t, std::deque<quint64>> hintIndex_;
    void addHint(size_t hash, qint64 ms);
    void dropOldestHint();
    // Hints that name their line's place in the capture file are matched by
    // it, never by text: a hint for a line the reader has passed is dropped
    // and cannot be taken by a later line of the same text.
    std::map<qint64, qint64> placeHints_; // PlaceKey() -> ms
    static qint64 PlaceKey(const QDate &day, qint64 line)
    {
        return day.toJulianDay() * (qint64(1) << 32) + line;
    }
    qint64 placeHint(const QDate &day, qint64 line);
    // A hint was dropped unmet: the oldest one with a line's text may then be
    // a later line's, so none is used until the reader has caught up.
    bool hintsOverflowed_ = false;
    // A line read before its hand-off came waits for it this long, once
    // (then lines go without hints until one is met again).
    static constexpr int HintWaitMs = 1500;
    qint64 hintWaitSinceMs_ = -1;
    bool hintsLive_ = true;
    LineTimesTable times_;
    QDate timesDay_;
    qint64 timesLoadedMs_ = -1;

    QMutex inboxMutex_;
    struct Posted {
        Pending line;
        bool captured = false;
        qint64 placeKey = -1; // PlaceKey() of its line in the capture file, -1: not known
    };
    std::vector<Posted> inbox_;
    qsizetype inboxBytes_ = 0;
    bool wakePosted_ = false;
    quint64 inboxDropped_ = 0;

    SyslogStatus status_;
    QString lastLoggedReason_;
    qint64 downSinceMs_ = -1;
    int retryMs_ = 0;
    bool sessionConfirmed_ = false; // the collector took a message this session
    int failedSessions_ = 0;        // since it was last back
    int repeats_ = 0;               // failures like the one logged last, not logged
    // A session that breaks for the reason of the break before within
    // timing_.repeatMs is that failure again, even when it confirmed messages
    // first: it is counted, and its return is not logged until a session
    // outlasts it.
    QString lastBreakReason_;
    qint64 lastBreakMs_ = -1;
    bool quietBack_ = false; // back in between repeats, not yet logged
    void logRepeats();
    // Children, so that they move to the forwarder's thread with it.
    QTimer retryTimer_{this}, connectTimer_{this}, ackTimer_{this}, statusTimer_{this},
        syncTimer_{this};
};
