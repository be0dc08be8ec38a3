#include "terminal/core/IdleLogin.h"

namespace
{
const QByteArray LoginCommand = "sl ol 5.";
const QString LoginFailedText = QStringLiteral("Error by automatic Authorization.");
} // namespace

IdleLogin::IdleLogin(const TerminalScreen &screen, Waiter &waiter, Dialogs &dialogs, Hooks hooks,
                     QObject *parent)
    : QObject(parent), screen_(screen), waiter_(waiter), dialogs_(dialogs), hooks_(std::move(hooks))
{
    Timer2.setObjectName(QStringLiteral("Timer2"));
    Timer2.setInterval(TickMs);
    connect(&Timer2, &QTimer::timeout, this, &IdleLogin::Timer2Timer);
    Timer2.start();
}

void IdleLogin::Timer2Timer()
{
    ++IdleMinutes;
}

bool IdleLogin::loginDue() const
{
    return IdleMinutes > IdleLimit && hooks_.autoLoginEnabled && hooks_.autoLoginEnabled();
}

IdleLogin::Clearance IdleLogin::clearToSend(const QByteArray &typed,
                                            const std::function<void()> &beforeLogin)
{
    if (loginInProgress()) {
        PendingKeys += typed;
        return Clearance::Held;
    }
    if (beforeLogin)
        beforeLogin();
    if (!loginDue())
        return Clearance::Send;
    // The key that started the login goes out right after the password.
    PendingKeys = typed;
    if (!VexaAuthorize())
        return Clearance::Dropped;
    return typed.isEmpty() ? Clearance::Send : Clearance::SentByLogin;
}

bool IdleLogin::loginIfDue()
{
    return clearToSend() != Clearance::Dropped;
}

bool IdleLogin::questionOnScreen() const
{
    // The exchange's question is the last completed line ending in "?" with
    // nothing after its line end: the screen text then ends in "?" CR LF.
    const QByteArray tail = screen_.tailText(3);
    return tail.size() >= 3 && tail.at(tail.size() - 3) == '?';
}

bool IdleLogin::VexaAuthorize()
{
    // One login at a time: a second one started from inside the first one's
    // pauses would answer the same question twice.
    if (loginInProgress())
        return false;
    Timer2.stop();
    emit loginStarted();
    hooks_.send(LoginCommand);

    bool asked = false;
    for (int n = 1;; ++n) {
        waiter_.pause(QuestionPauseMs);
        if (n >= QuestionPauses)
            break;
        if (questionOnScreen()) {
            asked = true;
            break;
        }
    }

    if (asked) {
        const QByteArray password = hooks_.password ? hooks_.password() : QByteArray();
        hooks_.send(password + '.');
        for (int i = 0; i < SettlePauses; ++i)
            waiter_.pause(SettlePauseMs);
        if (!PendingKeys.isEmpty())
            hooks_.send(PendingKeys);
        else
            waiter_.pause(SettlePauseMs);
    } else {
        dialogs_.errorYes(LoginFailedText);
    }

    if (hooks_.clearSelectionPrompt)
        hooks_.clearSelectionPrompt();
    IdleMinutes = 0;
    Timer2.start();
    PendingKeys.clear();
    emit loginFinished(asked);
    return asked;
}
