// Typed keys and Alt keys: exactly what reaches the exchange.
#include "InputFixture.h"

#include <gtest/gtest.h>

namespace
{

using Sent = QList<QByteArray>;

TEST(KeyPress, EnterSendsCrOrCrLfBySendLF)
{
    for (bool lf : {false, true}) {
        InputConsole c;
        c.sendLF = lf;
        c.keys.Memo1KeyPress('\r');
        EXPECT_EQ(c.sent, Sent{lf ? QByteArray("\r\n") : QByteArray("\r")}) << "Send LF " << lf;
    }
}

TEST(KeyPress, EveryCharacterGoesOutAsTypedAndResetsTheIdleCount)
{
    // Control characters are keys like any other: the exchange reads them.
    const QByteArray keys("A\t\x1b\b\x03\xc6 ", 7);
    // Each key gets a fresh console, so neither the sends nor the idle count carry over from the
    // key before.
    for (char k : keys) {
        InputConsole c;
        c.sendLF = true; // only Enter is widened
        // 30 is low enough that no login is due, yet not zero, so the reset checked below is
        // visible.
        c.login.setIdleMinutes(30);
        c.keys.Memo1KeyPress(k);
        // The cast to uchar makes a failure on the byte 0xc6 print 198 instead of a negative
        // number where char is signed.
        EXPECT_EQ(c.sent, Sent{QByteArray(1, k)}) << int(uchar(k));
        EXPECT_EQ(c.login.idleMinutes(), 0);
    }
}

TEST(KeyPress, IgnoredWhileAnOperationRuns)
{
    InputConsole c;
    c.operationRunning = true;
    c.hold = true;
    c.login.setIdleMinutes(30);
    c.keys.Memo1KeyPress('A');
    c.keys.Memo1KeyPress('\r');
    EXPECT_TRUE(c.sent.isEmpty());
    EXPECT_EQ(c.login.idleMinutes(), 30);
    EXPECT_TRUE(c.hold) << "an ignored key leaves the hold alone";

    c.login.setIdleMinutes(61); // not even a due login starts
    // A login would begin by sending its own command, so an empty list rules out both the login
    // and the key.
    c.keys.Memo1KeyPress('A');
    EXPECT_TRUE(c.sent.isEmpty());
}

TEST(KeyPress, LeavesTheHoldBeforeSending)
{
    InputConsole c;
    c.hold = true;
    c.keys.Memo1KeyPress('x');
    // The hold hook and the sender write to the same event list, which is what lets the order be
    // checked; the list of sends alone could not show it.
    EXPECT_EQ(c.events, QStringList({"leaveHold", "send:x"}));
}

TEST(KeyPress, LeavesTheHoldBeforeALoginSoTheLoginSeesTheQuestion)
{
    InputConsole c;
    c.hold = true;
    c.login.setIdleMinutes(61);
    // The question has to be scripted before the key is pressed, because the whole login runs
    // inside that one Memo1KeyPress call.
    c.questionAtPause(1);
    c.keys.Memo1KeyPress('x');
    // Stops the test here if fewer than two events were recorded, since the indexing below would
    // run past the end.
    ASSERT_GE(c.events.size(), 2);
    EXPECT_EQ(c.events[0], "leaveHold");
    EXPECT_EQ(c.events[1], "send:sl ol 5.");
    // The key that set off the login goes out after it: the sends are "sl ol 5.", "1234." and then
    // "x".
    EXPECT_EQ(c.sent.last(), "x");
}

TEST(KeyPress, TextOfSeveralCharactersIsTypedOneByOne)
{
    InputConsole c;
    c.keys.typed("ab");
    // Empty text must add no send, so the list still holds just the two letters.
    c.keys.typed({});
    EXPECT_EQ(c.sent, Sent({"a", "b"}));
}

// Alt combinations: exactly Alt, no other modifier, no mouse button.
TEST(KeyDown, AltCommands)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        bool mouse;
        bool handled;
        QStringList events;
    };
    // The line has to stay in the break state for the whole 200 ms, so the blocking wait must fall
    // between on and off.
    const QStringList breakEvents{"break on", "block 200", "break off"};
    // The keypad flag does not count as a further modifier, so Alt+B with it still gives a break,
    // while Shift, Ctrl or a pressed mouse button leaves the key unhandled.
    const Case cases[] = {
        {Qt::Key_B, Qt::AltModifier, false, true, breakEvents},
        {Qt::Key_B, Qt::AltModifier | Qt::KeypadModifier, false, true, breakEvents},
        {Qt::Key_F, Qt::AltModifier, false, true, {"captureSwitch"}},
        {Qt::Key_O, Qt::AltModifier, false, true, {"spreadsheet"}},
        {Qt::Key_B, Qt::AltModifier | Qt::ShiftModifier, false, false, {}},
        {Qt::Key_B, Qt::AltModifier | Qt::ControlModifier, false, false, {}},
        {Qt::Key_F, Qt::AltModifier, true, false, {}},
        {Qt::Key_B, Qt::NoModifier, false, false, {}},
        {Qt::Key_B, Qt::ControlModifier, false, false, {}},
        {Qt::Key_X, Qt::AltModifier, false, false, {}},
    };
    for (const Case &k : cases) {
        InputConsole c;
        EXPECT_EQ(c.keys.Memo1KeyDown(k.key, k.mods, k.mouse), k.handled) << k.key;
        EXPECT_EQ(c.events, k.events) << k.key << " mods " << int(k.mods);
        // Handled or not, KeyDown itself never types: characters reach the exchange through
        // Memo1KeyPress.
        EXPECT_TRUE(c.sent.isEmpty());
    }
}

} // namespace
