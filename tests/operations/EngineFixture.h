#pragma once
// A running engine on a screen that the test feeds by hand: what would be
// sent to the exchange and written to the log is recorded, the sender rule is
// a small fake, and the test calls the tick itself.

#include "ScriptedDialogs.h"
#include "operations/core/OperationEngine.h"
#include "terminal/core/SenderGate.h"
#include "terminal/core/TerminalScreen.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

class FakeGate : public SenderGate
{
public:
    bool inProgress = false;
    bool due = false; // a login is due at the next loginIfDue()
    bool loginSucceeds = true;
    int logins = 0;
    int idleMinutes = 99;

    bool loginInProgress() const override { return inProgress; }
    bool loginIfDue() override
    {
        if (!due)
            return true;
        due = false;
        ++logins;
        return loginSucceeds;
    }
    void setIdleMinutes(int m) override { idleMinutes = m; }
};

class EngineFixture : public ::testing::Test
{
protected:
    EngineFixture()
        : engine(screen, gate, dialogs,
                 {[this](const QByteArray &b) { sent << b; },
                  [this](const QByteArray &e) { logged << e; }, [this] { return captureOn; },
                  [this] { return timeoutText; }})
    {
        engine.setAutomaticTicks(false);
        QObject::connect(&engine, &OperationEngine::panel7Changed,
                         [this](const QByteArray &t) { panel7 << t; });
        QObject::connect(&engine, &OperationEngine::progressChanged,
                         [this](const QString &t) { progress << t; });
        QObject::connect(&engine, &OperationEngine::labelsCleared, [this] { ++labelsCleared; });
        QObject::connect(&engine, &OperationEngine::jobEnded,
                         [this](OperationEngine::EndReason r) { ended << r; });
    }

    // What the receive path does with the exchange's text: CR dropped, LF
    // ends the line being assembled.
    void feed(const QByteArray &text)
    {
        for (char c : text) {
            if (c == '\n')
                screen.newLine();
            else if (c != '\r')
                screen.appendToCurrent(QByteArray(1, c));
        }
    }

    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            engine.Timer1Timer();
    }

    TerminalScreen screen;
    FakeGate gate;
    ScriptedDialogs dialogs;
    bool captureOn = true;
    QString timeoutText;
    QList<QByteArray> sent;
    QList<QByteArray> logged;
    QList<QByteArray> panel7;
    QStringList progress;
    int labelsCleared = 0;
    QList<OperationEngine::EndReason> ended;
    OperationEngine engine;
};
