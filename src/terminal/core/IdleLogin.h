#pragma once
// Idle counting and the automatic login to the exchange.
//
// Timer2 ticks once a minute and counts IdleMinutes; every sender sets the
// count back after it sends. When someone wants to send after more than 60
// idle minutes and automatic login is enabled, the login runs first: it sends
// "sl ol 5.", waits (pausing through the Waiter, so received data keeps
// reaching the screen) until the screen text ends in the exchange's question,
// answers with the password and ".", and then sends the keys typed meanwhile
// (PendingKeys) as one string. While the login runs Timer2 is stopped, and a
// stopped Timer2 is what tells every sender to hold back.
//
// clearToSend() is the one sender rule: typed keys, meta keys and the
// operation engine (through the SenderGate interface) all go through it.

#include "common/core/Dialogs.h"
#include "common/core/Waiter.h"
#include "terminal/core/SenderGate.h"
#include "terminal/core/TerminalScreen.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <functional>

class IdleLogin : public QObject, public SenderGate
{
    Q_OBJECT
public:
    // Login is due when IdleMinutes is above this.
    static constexpr int IdleLimit = 60;
    static constexpr int TickMs = 60000;
    // The question wait: up to this many pauses of QuestionPauseMs.
    static constexpr int QuestionPauses = 41;
    static constexpr int QuestionPauseMs = 200;
    // After the password: this many pauses of SettlePauseMs.
    static constexpr int SettlePauses = 10;
    static constexpr int SettlePauseMs = 150;

    struct Hooks {
        // SendToPort: the bytes go to the exchange unchanged.
        std::function<void(const QByteArray &)> send;
        // The "Enable" switch of automatic login.
        std::function<bool()> autoLoginEnabled;
        // The login password, as the bytes to send (code page 1251).
        std::function<QByteArray()> password;
        // SelectionPromptSeen := false.
        std::function<void()> clearSelectionPrompt;
    };

    // What a sender may do now.
    enum class Clearance {
        Send,        // go ahead and send
        Held,        // a login is in progress; a typed key was kept in PendingKeys
        SentByLogin, // the due login went through and sent the typed key itself
        Dropped,     // the due login failed; nothing is to be sent
    };

    IdleLogin(const TerminalScreen &screen, Waiter &waiter, Dialogs &dialogs, Hooks hooks,
              QObject *parent = nullptr);

    // The idle timer (60 s), running from construction except during a login.
    QTimer &timer2() { return Timer2; }
    // Tick of the idle timer: one more idle minute.
    void Timer2Timer();

    int idleMinutes() const { return IdleMinutes; }
    const QByteArray &pendingKeys() const { return PendingKeys; }

    // The sender rule. typed: the bytes of a typed key (empty for meta keys
    // and the engine); a login in progress keeps them, a due login sends
    // them. beforeLogin runs once it is known that no login is in progress
    // (a typed key leaves the hold there, so a login can see the question).
    Clearance clearToSend(const QByteArray &typed = {},
                          const std::function<void()> &beforeLogin = {});

    // Logs in to the exchange; true when the question came and the password
    // went out.
    bool VexaAuthorize();

    // SenderGate
    bool loginInProgress() const override { return !Timer2.isActive(); }
    bool loginIfDue() override;
    void setIdleMinutes(int minutes) override { IdleMinutes = minutes; }

signals:
    void loginStarted();
    void loginFinished(bool ok);

private:
    bool loginDue() const;
    bool questionOnScreen() const;

    const TerminalScreen &screen_;
    Waiter &waiter_;
    Dialogs &dialogs_;
    Hooks hooks_;
    QTimer Timer2;
    int IdleMinutes = 0;
    QByteArray PendingKeys;
};
