#pragma once
// The remote terminal server: one TCP listener (WSvr) through which one
// remote user (WCli) shares the exchange's terminal. The caller is welcomed
// and asked for a password; the full-access password lets the user see
// everything the exchange prints and type to it, the viewer password only
// lets the user see. A caller arriving while the one slot is taken (a user
// connected, logging in, or being refused) gets "Busy" and is closed.
//
// Callers come with plain TCP clients and with telnet clients, so the
// user's input goes through TelnetProtocol from the first byte on: its
// commands are taken out (in the password phase too, and from what is
// dropped), its option requests refused, CR NUL is CR and the interrupt key
// (IAC IP) is ETX. Nothing is negotiated and nothing echoed, so a client
// that sends no IAC sees every text byte for byte; once it has sent one (a
// command, or a "я" it doubled) it speaks telnet, and a 255 in the
// exchange's output goes to it doubled.
//
// The settings are read live through providers, as the settings page holds
// them: the enable switch at every chunk, the passwords at every attempt;
// address and port when the listener starts (start-up and Save).
//
// Guards around the shared exchange:
//  - an empty password field switches its level off;
//  - a wrong password is answered, and its connection closed, only after
//    WrongPasswordDelayMs, while the slot stays taken (also when the caller
//    hangs up first); LockoutFailures
//    wrong passwords from one address within FailureWindowMs turn that
//    address away ("Busy") for a lockout that doubles from FirstLockoutMs up
//    to MaxLockoutMs, and the lockout is reported for the log; callers from
//    other addresses are let in as before;
//  - a caller who sends nothing within FirstByteTimeoutMs, or ends no line
//    within PasswordTimeoutMs, is refused like a
//    wrong password, but a time-out is no guess and counts toward no
//    lockout; the password buffer holds at most PasswordInput::MaxBytes;
//    everything the caller sent before it could have seen the access answer
//    is dropped, whatever its size and however the network splits it: input
//    counts only once the line has been quiet for TypeAheadQuietMs after the
//    answer and the last byte dropped (if any) ended a line (a slow link
//    delivers typed-ahead bytes long after the answer went out, and a lossy
//    one with pauses in them), so nothing sent along with the password
//    reaches the exchange, not even the rest of a line;
//  - a viewer's input is not read beyond the socket's small buffer, emptied
//    once per tick: TCP holds a fast sender back;
//  - TCP keep-alive frees the slot from a user who vanished without a word;
//  - a user who does not read is disconnected, never left with a silent gap
//    in the stream: once its unsent output passes OutputCap and it has taken
//    nothing for OutputStallMs, or at once past OutputHardCap (a user who
//    reads, only slower than a burst of output, stays);
//  - a full user's input is read only while the serial line has less than
//    SerialHighWater bytes to write, so TCP holds the rest back and nothing
//    is dropped;
//  - every event is checked against the socket it came from: a late close
//    of an old connection never touches the current user.
// The timed rules read the injected clock and run in tick(), which a timer
// calls while a caller is connected; tests set the clock and call tick().
// Durations are read on the monotonic clock: a wall clock stepped back
// stretches none of them.

#include "common/core/Clock.h"
#include "common/core/Dialogs.h"
#include "remote/core/PasswordInput.h"
#include "telnet/core/TelnetProtocol.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <map>

class QTcpServer;
class QTcpSocket;

class RemoteServer : public QObject
{
    Q_OBJECT
public:
    // The settings page's fields, read when they matter.
    struct Settings {
        std::function<bool()> CBoxEnDi;            // remote access enabled
        std::function<QByteArray()> EipAddRA;      // listener address, as typed
        std::function<QByteArray()> EportRA;       // listener port, as typed
        std::function<QByteArray()> EpassRA;       // full-access password
        std::function<QByteArray()> EpassRAviewer; // viewer password
    };
    struct Hooks {
        std::function<void(const QByteArray &)> sendToPort; // to the exchange, unchanged
        std::function<qint64()> serialPending;              // bytes the serial line has to write
    };

    static constexpr qint64 WrongPasswordDelayMs = 2000;
    static constexpr qint64 TypeAheadQuietMs = 300;
    static constexpr qint64 PasswordTimeoutMs = 60000;
    // A caller who has sent not a single byte is refused sooner.
    static constexpr qint64 FirstByteTimeoutMs = 15000;
    static constexpr int LockoutFailures = 5;
    static constexpr qint64 FailureWindowMs = 5 * 60000;
    static constexpr qint64 FirstLockoutMs = 60000;
    static constexpr qint64 MaxLockoutMs = 60 * 60000;
    static constexpr qint64 OutputCap = 1 << 20;
    static constexpr qint64 OutputStallMs = 5000;
    static constexpr qint64 OutputHardCap = 16 << 20;
    static constexpr qint64 SerialHighWater = 1024;
    static constexpr qint64 SocketReadBuffer = 4096;
    static constexpr int CloseGraceMs = 10000;
    static constexpr int TickMs = 250;

    RemoteServer(Settings settings, Hooks hooks, Clock &clock, Dialogs &dialogs,
                 QObject *parent = nullptr);
    ~RemoteServer() override;

    // Start-up: the connection state is reset and, when remote access is
    // enabled, the listener starts.
    void start();
    // Save: with remote access enabled the listener starts again on the
    // address and port as they now stand (a connected user stays); with it
    // disabled the listener and the user's connection are closed.
    void restart();
    // The window closes: listener and user connection are closed.
    void closeAll();

    // The receive path hands over every chunk from the exchange, first.
    void PbxOutput(const QByteArray &chunk);
    // Whether PbxOutput would pass anything on now: a logged-in user with
    // remote access on.
    bool wantsOutput() const;

    // The status bar's menu: "Disconnect Remote user" is enabled only while
    // a user is connected; choosing it says so to the user and closes.
    bool PopupMenu2Popup() const { return userConnected(); }
    void DisconnRAuserClick();

    // The timed rules: the delayed refusal, the password time-out.
    void tick();

    bool userConnected() const;
    // The caller's socket descriptor, -1 without a caller.
    qintptr userDescriptor() const;
    bool listening() const;
    QHostAddress listenAddress() const;
    quint16 listenPort() const;
    // Status panel 8: the user's address, or "Disconnected".
    QString panel8Text() const { return panel8_; }
    bool RAlogged() const { return RAlogged_; }
    bool RAfull() const { return RAfull_; }
    // Input is being dropped until the line has been quiet after the
    // access answer.
    bool droppingTypeAhead() const { return typeAhead_; }
    // Data bytes dropped so since the access answer.
    qint64 typedAheadDropped() const { return typedAheadDropped_; }
    // A wrong password has been given and its answer is due.
    bool refusing() const { return refuseAtMs_ != 0; }
    // Remaining lockout time, 0 when callers are let in.
    // Remaining lockout time of an address (of any, without one), 0 when
    // callers from it are let in.
    qint64 lockoutRemainingMs() const;
    qint64 lockoutRemainingMs(const QHostAddress &address) const;

signals:
    void panel8Changed(const QString &text);
    // One line for the month's log.
    void report(const QString &text);

private:
    void listen();
    void WSvrSessionAvailable();
    void WCliDataAvailable();
    void WCliSessionClosed(QTcpSocket *socket);
    void turnAway(QTcpSocket *socket);
    void accept(QTcpSocket *socket);
    // guess: a password was given (wrong), not a time-out.
    void refuse(bool guess);
    void detach();
    void closeGracefully(QTcpSocket *socket);
    // Every byte to and from a caller passes these two.
    void toUser(QTcpSocket *socket, const QByteArray &bytes);
    QByteArray fromUser(QTcpSocket *socket, qint64 maxBytes);
    QByteArray userData(QTcpSocket *socket, const QByteArray &bytes);
    void setPanel8(const QString &text);
    qint64 nowMs() const { return clock_.monotonicMs(); }

    Settings settings_;
    Hooks hooks_;
    Clock &clock_;
    Dialogs &dialogs_;

    QTcpServer *WSvr = nullptr;
    QTcpSocket *WCli = nullptr;
    bool RAlogged_ = false;
    bool RAfull_ = false;
    PasswordInput RApassBuf;
    TelnetProtocol telnet_; // the user's side of the protocol
    qint64 connectedAtMs_ = 0;
    bool heardFromCaller_ = false; // the caller has sent something
    qint64 refuseAtMs_ = 0;        // a wrong password is answered then; 0: none pending
    qint64 slotFreeAtMs_ = 0;      // a refused caller hung up: the slot stays taken until then
    qint64 lastTakenMs_ = 0;       // the user last took output from its socket
    bool typeAheadOver() const;
    void dropTypedAhead(const QByteArray &data);
    bool typedAheadLineEnded_ = true; // the last byte dropped ended a line
    qint64 typedAheadDropped_ = 0;
    bool typeAhead_ = false; // dropping what was typed ahead of the answer
    qint64 lastInputMs_ = 0; // the answer went, or input last came, then

    struct Failures {
        std::deque<qint64> times; // wrong passwords within FailureWindowMs
        qint64 lockoutUntilMs = 0;
        qint64 nextLockoutMs = FirstLockoutMs;
    };
    // Per caller address; addresses whose record says nothing any more are
    // forgotten, so a scan of many addresses cannot grow it without bound.
    std::map<QString, Failures> failures_;
    static constexpr std::size_t MaxAddresses = 1024;
    QString callerAddress_;
    bool noPasswordSaid_ = false;

    QTimer tickTimer_;
    QTimer resumeTimer_; // a full user's input waits for the serial line
    QString panel8_;
};
