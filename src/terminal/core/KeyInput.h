#pragma once
// The operator's keys on the terminal page. Every character key goes to the
// exchange as it is typed (the exchange echoes it; the screen shows the
// echo): ignored while an operation runs, kept for later while a login runs,
// and after an idle hour it first logs in (IdleLogin::clearToSend). Enter
// sends CR, or CR LF when "Send LF" is on. Three Alt keys are commands: Alt+B
// a line break, Alt+F shows or hides the capture switch, Alt+O arms the
// spreadsheet mode of the telephone panel.

#include "terminal/core/IdleLogin.h"

#include <QByteArray>
#include <QObject>
#include <functional>

class KeyInput : public QObject
{
    Q_OBJECT
public:
    // The break lasts this long; the main thread waits without handling
    // messages meanwhile, so received chunks wait in the link.
    static constexpr int BreakMs = 200;

    struct Hooks {
        // SendToPort.
        std::function<void(const QByteArray &)> send;
        // The operation timer (Timer1) is running.
        std::function<bool()> operationRunning;
        // "Send LF" (CheckBox2).
        std::function<bool()> sendLF;
        // The hold (CaptureView) is on, and the action that leaves it
        // (CaptureClick).
        std::function<bool()> holdOn;
        std::function<void()> leaveHold;
        // SelectionPromptSeen.
        std::function<bool()> selectionPromptSeen;
        // The line's break state on or off (SerialLink::setBreak).
        std::function<void(bool)> setBreak;
        // Blocks the thread for the given milliseconds; a plain sleep when
        // not set.
        std::function<void(int)> blockFor;
        // Alt+F: show the capture switch if hidden, hide it if shown.
        std::function<void()> toggleCaptureSwitch;
        // Alt+O: the telephone panel enters its spreadsheet mode.
        std::function<void()> armSpreadsheetMode;
    };

    KeyInput(IdleLogin &login, Hooks hooks, QObject *parent = nullptr);

    // One typed character (a byte of code page 1251, control characters
    // included).
    void Memo1KeyPress(char key);
    // Every character a key press typed (see KeyCharacters); nothing for an
    // empty text.
    void typed(const QByteArray &characters);

    // A key went down. Acts only when the modifiers are exactly Alt and no
    // mouse button is held; true when the key was one of the Alt commands.
    bool Memo1KeyDown(int key, Qt::KeyboardModifiers modifiers, bool mouseButtonHeld = false);

    // The line break: break on, BreakMs, break off.
    void sendBreak();

private:
    QByteArray bytesOf(char key) const;

    IdleLogin &login_;
    Hooks hooks_;
};
