// The idle count and the automatic login, driven through the real key and
// meta-key handlers.
#include "InputFixture.h"

#include <gtest/gtest.h>

namespace
{

using Sent = QList<QByteArray>;

QList<int> repeat(int n, int ms)
{
    return QList<int>(n, ms);
}

TEST(IdleTimer, CountsMinutesAndTheSixtyFirstMakesTheLoginDue)
{
    InputConsole c;
    EXPECT_EQ(c.login.timer2().interval(), 60000);
    EXPECT_TRUE(c.login.timer2().isActive());
    EXPECT_FALSE(c.login.loginInProgress());

    for (int i = 0; i < 60; ++i)
        c.login.Timer2Timer();
    EXPECT_EQ(c.login.idleMinutes(), 60);
    c.keys.Memo1KeyPress('A');
    EXPECT_EQ(c.sent, Sent{"A"}) << "60 minutes are not yet more than an hour";

    for (int i = 0; i < 61; ++i)
        c.login.Timer2Timer();
    c.questionAtPause(1);
    c.keys.Memo1KeyPress('B');
    EXPECT_EQ(c.sent, Sent({"A", "sl ol 5.", "1234.", "B"}));
}

TEST(Login, KeysTypedDuringTheLoginFollowTheFirstInOneSend)
{
    InputConsole c;
    c.sendLF = true;
    c.login.setIdleMinutes(61);
    bool heldDuringLogin = false;
    c.waiter.onPause = [&](int n) {
        heldDuringLogin = c.login.loginInProgress();
        if (n == 2)
            c.keys.Memo1KeyPress('B'); // while waiting for the question
        if (n == 3)
            c.exchangePrintsLine("PASSWORD?");
        if (n == 6) {
            c.keys.Memo1KeyPress('C'); // while the password settles
            c.keys.Memo1KeyPress('\r');
        }
    };
    c.keys.Memo1KeyPress('A');

    EXPECT_TRUE(heldDuringLogin);
    EXPECT_EQ(c.sent, Sent({"sl ol 5.", "1234.", "ABC\r\n"}));
    // Three question polls, then ten settling pauses of 150 ms: the keys go
    // out about 1.5 s after the password.
    EXPECT_EQ(c.waiter.pauses, repeat(3, 200) + repeat(10, 150));
    EXPECT_TRUE(c.dialogs.shown.isEmpty());
    EXPECT_EQ(c.login.idleMinutes(), 0);
    EXPECT_FALSE(c.login.loginInProgress());
    EXPECT_TRUE(c.login.pendingKeys().isEmpty());
    EXPECT_TRUE(c.events.contains("clearPrompt"));
}

TEST(Login, NoQuestionGivesTheErrorAfterTheFullWaitAndDropsTheKey)
{
    InputConsole c;
    c.login.setIdleMinutes(61);
    c.exchangePrintsLine("SOMETHING ELSE");
    c.keys.Memo1KeyPress('A');

    EXPECT_EQ(c.sent, Sent{"sl ol 5."});
    EXPECT_EQ(c.waiter.pauses, repeat(41, 200)); // about 8.2 s
    EXPECT_EQ(c.dialogs.shown, QStringList{"errorYes: Error by automatic Authorization."});
    EXPECT_EQ(c.login.idleMinutes(), 0);
    EXPECT_FALSE(c.login.loginInProgress());
    EXPECT_TRUE(c.login.pendingKeys().isEmpty());

    // The next key goes out at once, without a new login.
    c.keys.Memo1KeyPress('B');
    EXPECT_EQ(c.sent, Sent({"sl ol 5.", "B"}));
}

TEST(Login, AQuestionThatComesAtTheLastPollStillCounts)
{
    InputConsole c;
    c.questionAtPause(40);
    EXPECT_TRUE(c.login.VexaAuthorize());
    InputConsole late;
    late.questionAtPause(41); // after the last poll: too late
    EXPECT_FALSE(late.login.VexaAuthorize());
}

TEST(Login, TheQuestionIsAQuestionMarkAndALineEndAtTheEndOfTheScreen)
{
    struct Case {
        QList<QByteArray> lines; // the last one is the line being assembled
        bool asked;
    };
    const Case cases[] = {
        {{"PASSWORD?", ""}, true},
        {{"?", ""}, true},
        {{"PASSWORD?"}, false}, // no line end yet
        {{"PASSWORD?", "x"}, false},
        {{"PASSWORD? ", ""}, false},
        {{"PASS?WORD", ""}, false},
        {{"", ""}, false},
        {{""}, false},
        {{"?"}, false},
    };
    for (const Case &k : cases) {
        InputConsole c;
        c.screen.clear();
        for (int i = 0; i < k.lines.size(); ++i) {
            if (i > 0)
                c.screen.newLine();
            c.screen.appendToCurrent(k.lines[i]);
        }
        EXPECT_EQ(c.login.VexaAuthorize(), k.asked) << k.lines.join("|").constData();
    }
}

TEST(Login, AnEmptyPasswordSendsALoneDot)
{
    InputConsole c;
    c.password.clear();
    c.questionAtPause(1);
    EXPECT_TRUE(c.login.VexaAuthorize());
    EXPECT_EQ(c.sent, Sent({"sl ol 5.", "."}));
    // Nothing pending: one more settling pause instead.
    EXPECT_EQ(c.waiter.pauses, repeat(1, 200) + repeat(11, 150));
}

TEST(Login, AutomaticLoginOffSendsAtOnceAfterTwoHours)
{
    InputConsole c;
    c.autoLogin = false;
    c.login.setIdleMinutes(120);
    c.keys.Memo1KeyPress('A');
    EXPECT_EQ(c.sent, Sent{"A"});
    EXPECT_EQ(c.login.idleMinutes(), 0);
    EXPECT_TRUE(c.waiter.pauses.isEmpty());
}

TEST(Login, SelectionPromptSendsTheNextKeyAndLogsInBeforeTheOneAfter)
{
    InputConsole c;
    c.promptSeen = true;
    c.keys.Memo1KeyPress('1');
    EXPECT_EQ(c.sent, Sent{"1"});
    EXPECT_EQ(c.login.idleMinutes(), 66);

    c.questionAtPause(2);
    c.keys.Memo1KeyPress('2');
    EXPECT_EQ(c.sent, Sent({"1", "sl ol 5.", "1234.", "2"}));
    EXPECT_FALSE(c.promptSeen);
    EXPECT_EQ(c.login.idleMinutes(), 0);
}

TEST(Login, EverySenderHoldsBackWhileALoginRuns)
{
    InputConsole c;
    c.meta.setRow(1, {"St", "st.", "^M"});
    c.login.setIdleMinutes(61);
    QStringList seen;
    c.waiter.onPause = [&](int n) {
        if (n != 1)
            return;
        const qsizetype before = c.sent.size();
        c.meta.MetaClick(1); // a meta key only gives the focus back
        seen << (c.login.loginInProgress() ? "held" : "free");
        seen << (c.login.clearToSend() == IdleLogin::Clearance::Held ? "engine held" : "?");
        c.login.setIdleMinutes(99); // no second login can start either
        seen << (c.login.VexaAuthorize() ? "second login" : "one login");
        c.keys.Memo1KeyPress('k');
        seen << QString::number(c.sent.size() - before);
        c.exchangePrintsLine("PASSWORD?");
    };
    c.meta.MetaClick(1);
    EXPECT_EQ(seen, QStringList({"held", "engine held", "one login", "0"}));
    // The meta key that started the login is sent after it, and the key typed
    // meanwhile went out with the login.
    EXPECT_EQ(c.sent, Sent({"sl ol 5.", "1234.", "k", "st.\r"}));
    EXPECT_EQ(c.events.count("focus"), 2);
}

TEST(Login, TheEngineGateLogsInWhenDueAndReportsAFailure)
{
    InputConsole c;
    EXPECT_TRUE(c.login.loginIfDue());
    EXPECT_TRUE(c.sent.isEmpty()) << "no login when none is due";

    c.login.setIdleMinutes(61);
    c.questionAtPause(1);
    EXPECT_TRUE(c.login.loginIfDue());
    EXPECT_EQ(c.sent, Sent({"sl ol 5.", "1234."}));

    c.login.setIdleMinutes(61);
    c.waiter.onPause = nullptr;
    c.screen.clear();
    EXPECT_FALSE(c.login.loginIfDue());
    EXPECT_EQ(c.dialogs.shown.size(), 1);
}

} // namespace
