// The automatic login and the line break over a real pseudo-terminal, with
// pbxsim playing the exchange and the console's own serial link and receive
// path in between.
#include "BreakIoctlProbe.h"
#include "PbxSim.h"
#include "ScriptedDialogs.h"
#include "terminal/core/IdleLogin.h"
#include "terminal/core/KeyInput.h"
#include "terminal/core/QtSerialLink.h"
#include "terminal/core/ReceivePath.h"
#include "terminal/core/TerminalScreen.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

namespace
{

// Pumps events like the console's waiter, for 1/scale of each pause, and
// records the pauses asked for.
class PumpingWaiter : public Waiter
{
public:
    int scale = 1;
    QList<int> pauses;
    std::function<void(int)> onPause;
    void pause(int ms) override
    {
        pauses << ms;
        EventLoopWaiter().pause(ms / scale);
        if (onPause)
            onPause(int(pauses.size()));
    }
};

struct PtyConsole {
    PbxSim sim;
    QtSerialLink link;
    TerminalScreen screen;
    ReceivePath receive{screen, nullptr};
    PumpingWaiter waiter;
    ScriptedDialogs dialogs;
    QList<QByteArray> sent;

    void send(const QByteArray &b)
    {
        sent << b;
        link.send(b);
    }

    IdleLogin login{screen, waiter, dialogs,
                    IdleLogin::Hooks{
                        [this](const QByteArray &b) { send(b); },
                        [] { return true; },
                        [] { return QByteArray("1234"); },
                        [this] { receive.setSelectionPromptSeen(false); },
                    }};
    KeyInput keys{login, KeyInput::Hooks{
                             [this](const QByteArray &b) { send(b); },
                             [] { return false; },
                             [] { return false; },
                             [this] { return receive.captureView(); },
                             [this] { receive.CaptureClick(); },
                             [this] { return receive.selectionPromptSeen(); },
                             [this](bool on) { link.setBreak(on); },
                             {}, // blockFor: a plain sleep
                             {}, // toggleCaptureSwitch
                             {}, // armSpreadsheetMode
                         }};

    ::testing::AssertionResult start(const QStringList &options)
    {
        if (!sim.start(QStringList{"--password", "1234", "--no-banner"} + options))
            return ::testing::AssertionFailure() << sim.errorText().toStdString();
        if (!link.open(sim.devicePath(), 9600))
            return ::testing::AssertionFailure()
                   << "cannot open " << sim.devicePath().toStdString();
        QObject::connect(&link, &SerialLink::chunkReceived, &receive,
                         &ReceivePath::SerialPortNG1RxClusterEvent);
        return ::testing::AssertionSuccess();
    }

    QByteArray text() const
    {
        QByteArrayList lines;
        for (int i = 0; i < screen.lineCount(); ++i)
            lines << screen.line(i);
        return lines.join('\n');
    }

    // Lets the exchange answer until the screen shows what is expected; on
    // time-out the caller prints what was seen.
    bool waitForScreen(const QByteArray &expected, int ms = 5000)
    {
        QDeadlineTimer deadline(ms);
        while (!text().contains(expected)) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
};

TEST(LoginOverPty, AKeyAfterAnIdleHourLogsInAndFollowsThePassword)
{
    PtyConsole c;
    ASSERT_TRUE(c.start({}));
    c.waiter.onPause = [&](int n) {
        if (n == 1)
            c.keys.Memo1KeyPress('B'); // typed while the login runs
    };
    c.login.setIdleMinutes(61);
    c.keys.Memo1KeyPress('A'); // real pauses: the wait takes about two seconds

    EXPECT_EQ(c.sent, QList<QByteArray>({"sl ol 5.", "1234.", "AB"}));
    EXPECT_TRUE(c.dialogs.shown.isEmpty()) << c.dialogs.shown.join('|').toStdString();
    EXPECT_EQ(c.login.idleMinutes(), 0);
    EXPECT_FALSE(c.login.loginInProgress());
    // The exchange took the password and then echoed the keys.
    ASSERT_TRUE(c.waitForScreen("SESSION OPEN")) << c.text().constData();
    ASSERT_TRUE(c.waitForScreen("\n>AB")) << c.text().constData();
    EXPECT_TRUE(c.text().contains("sl ol 5.\nPASSWORD?\n")) << c.text().constData();
    EXPECT_FALSE(c.text().contains("1234")) << "the exchange does not echo the password";
}

TEST(LoginOverPty, NoQuestionEndsWithTheErrorAfterTheFullWaitAndDropsTheKey)
{
    PtyConsole c;
    ASSERT_TRUE(c.start({"--no-login-question"}));
    c.waiter.scale = 10; // events flow through every pause, at a tenth of its length
    c.login.setIdleMinutes(61);
    c.keys.Memo1KeyPress('A');

    EXPECT_EQ(c.waiter.pauses, QList<int>(41, 200));
    EXPECT_EQ(c.dialogs.shown, QStringList{"errorYes: Error by automatic Authorization."});
    EXPECT_EQ(c.sent, QList<QByteArray>{"sl ol 5."});
    ASSERT_TRUE(c.waitForScreen("SESSION ALREADY OPEN")) << c.text().constData();

    // The dropped key never reached the exchange; the next one goes out at
    // once, without a login.
    c.keys.Memo1KeyPress('B');
    EXPECT_EQ(c.sent, QList<QByteArray>({"sl ol 5.", "B"}));
    ASSERT_TRUE(c.waitForScreen("\n>B")) << c.text().constData();
    EXPECT_FALSE(c.text().contains('A' + QByteArray(">"))) << c.text().constData();
    EXPECT_FALSE(c.text().contains(">A")) << c.text().constData();
}

TEST(BreakOverPty, AltBPutsTheRealPortInTheBreakStateForTwoHundredMilliseconds)
{
    PtyConsole c;
    ASSERT_TRUE(c.start({}));
    ClearBreakRequests();
    EXPECT_TRUE(c.keys.Memo1KeyDown(Qt::Key_B, Qt::AltModifier));

    const QList<BreakRequest> r = BreakRequests();
    ASSERT_EQ(r.size(), 2);
    EXPECT_TRUE(r[0].on);
    EXPECT_FALSE(r[1].on);
    for (const BreakRequest &q : r) {
        EXPECT_EQ(q.device, c.sim.devicePath());
        EXPECT_EQ(q.result, 0);
    }
    EXPECT_GE(r[0].at.msecsTo(r[1].at), KeyInput::BreakMs);
    EXPECT_TRUE(c.sent.isEmpty());

    // The line carries on as before.
    c.keys.Memo1KeyPress('x');
    EXPECT_TRUE(c.waitForScreen("x")) << c.text().constData();
}

} // namespace
