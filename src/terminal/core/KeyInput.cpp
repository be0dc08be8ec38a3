/*
 * Turns key presses into bytes for the exchange and Alt keys into commands. Typed characters pass
 * one by one through IdleLogin::clearToSend(), whose answer decides whether this class sends the
 * byte itself. The Alt commands and the break bypass that rule.
 */
#include "terminal/core/KeyInput.h"

#include <QThread>

KeyInput::KeyInput(IdleLogin &login, Hooks hooks, QObject *parent)
    : QObject(parent), login_(login), hooks_(std::move(hooks))
{
}

QByteArray KeyInput::bytesOf(char key) const
{
    // Enter is CR, followed by LF when the exchange is set up to want it;
    // the same bytes whether the key goes out now or after a login.
    if (key == '\r' && hooks_.sendLF && hooks_.sendLF())
        return QByteArrayLiteral("\r\n");
    return QByteArray(1, key);
}

void KeyInput::Memo1KeyPress(char key)
{
    if (hooks_.operationRunning && hooks_.operationRunning())
        return;

    const QByteArray bytes = bytesOf(key);
    const auto leaveHold = [this] {
        if (hooks_.holdOn && hooks_.holdOn() && hooks_.leaveHold)
            hooks_.leaveHold();
    };
    // leaveHold runs inside this call, and only when no login is in progress. A held key returns
    // at once and leaves the idle count to the running login.
    switch (login_.clearToSend(bytes, leaveHold)) {
    case IdleLogin::Clearance::Held:
        return;
    case IdleLogin::Clearance::Send:
        hooks_.send(bytes);
        break;
    case IdleLogin::Clearance::SentByLogin:
    case IdleLogin::Clearance::Dropped:
        break;
    }
    // After the selection prompt the next send logs in again first.
    const bool prompt = hooks_.selectionPromptSeen && hooks_.selectionPromptSeen();
    // 66 is above IdleLimit (60), so with automatic login enabled the next send finds a login due;
    // 0 starts the count afresh.
    login_.setIdleMinutes(prompt ? 66 : 0);
}

void KeyInput::typed(const QByteArray &characters)
{
    // A login started by one character finishes before the loop goes on, so the order typed is
    // kept.
    for (char c : characters)
        Memo1KeyPress(c);
}

bool KeyInput::Memo1KeyDown(int key, Qt::KeyboardModifiers modifiers, bool mouseButtonHeld)
{
    const Qt::KeyboardModifiers relevant =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // The match is exact: Ctrl+Alt or Shift+Alt is no command.
    if (relevant != Qt::AltModifier || mouseButtonHeld)
        return false;
    switch (key) {
    case Qt::Key_B:
        sendBreak();
        return true;
    case Qt::Key_F:
        if (hooks_.toggleCaptureSwitch)
            hooks_.toggleCaptureSwitch();
        return true;
    case Qt::Key_O:
        if (hooks_.armSpreadsheetMode)
            hooks_.armSpreadsheetMode();
        return true;
    default:
        return false;
    }
}

void KeyInput::sendBreak()
{
    if (hooks_.setBreak)
        hooks_.setBreak(true);
    if (hooks_.blockFor)
        hooks_.blockFor(BreakMs);
    else
        QThread::msleep(BreakMs);
    if (hooks_.setBreak)
        hooks_.setBreak(false);
}
