#pragma once
// A console wired the way the main window wires it, with a recording sender
// and a waiter that runs a script instead of sleeping.

#include "ScriptedDialogs.h"
#include "terminal/core/IdleLogin.h"
#include "terminal/core/KeyInput.h"
#include "terminal/core/MetaKeys.h"
#include "terminal/core/TerminalScreen.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <functional>

// Pauses return at once; onPause(n) runs at the n-th pause (1-based), which
// is where a test plays the exchange or types during a login.
class ScriptWaiter : public Waiter
{
public:
    QList<int> pauses;
    std::function<void(int)> onPause;
    void pause(int ms) override
    {
        pauses << ms;
        if (onPause)
            onPause(int(pauses.size()));
    }
};

struct InputConsole {
    TerminalScreen screen;
    ScriptWaiter waiter;
    ScriptedDialogs dialogs;

    QList<QByteArray> sent;
    // Everything that happened, in order: "send:<bytes>", "leaveHold",
    // "focus", "break on", "block 200", "break off", "captureSwitch",
    // "spreadsheet", "clearPrompt".
    QStringList events;

    bool operationRunning = false;
    bool autoLogin = true;
    bool sendLF = false;
    bool hold = false;
    bool promptSeen = false;
    QByteArray password = "1234";

    IdleLogin login{screen, waiter, dialogs,
                    IdleLogin::Hooks{
                        [this](const QByteArray &b) { record(b); },
                        [this] { return autoLogin; },
                        [this] { return password; },
                        [this] {
                            promptSeen = false;
                            events << "clearPrompt";
                        },
                    }};

    KeyInput keys{login, KeyInput::Hooks{
                             [this](const QByteArray &b) { record(b); },
                             [this] { return operationRunning; },
                             [this] { return sendLF; },
                             [this] { return hold; },
                             [this] {
                                 hold = false;
                                 events << "leaveHold";
                             },
                             [this] { return promptSeen; },
                             [this](bool on) { events << (on ? "break on" : "break off"); },
                             [this](int ms) { events << QString("block %1").arg(ms); },
                             [this] { events << "captureSwitch"; },
                             [this] { events << "spreadsheet"; },
                         }};

    MetaKeys meta{login, MetaKeys::Hooks{
                             [this](const QByteArray &b) { record(b); },
                             [this] { return operationRunning; },
                             [this] { events << "focus"; },
                         }};

    void record(const QByteArray &b)
    {
        sent << b;
        events << "send:" + QString::fromLatin1(b);
    }

    // The exchange prints a complete line (it ends in CR LF).
    void exchangePrintsLine(const QByteArray &text)
    {
        screen.appendToCurrent(text);
        screen.newLine();
    }

    // The exchange asks its question at the n-th pause of the login.
    void questionAtPause(int n)
    {
        waiter.onPause = [this, n](int i) {
            if (i == n)
                exchangePrintsLine("PASSWORD?");
        };
    }
};
