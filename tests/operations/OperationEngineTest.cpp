// The engine's command-list modes (2 and 3), its frame (sender rule, time-out,
// stop, end) and the class-of-service change (mode 1), driven tick by tick.

#include "EngineFixture.h"
#include "operations/core/ExtensionDirectory.h"

using Reason = OperationEngine::EndReason;

namespace
{

// Drives the operation engine one tick at a time and plays the exchange by hand with feed, so each
// state change falls on a known tick. What the engine sends collects in sent, finished items in
// logged, end reasons in ended and message boxes in dialogs.shown. These keep growing across the
// jobs of one test, so loops clear them or compare with an earlier value. Command lists send
// ready-made items, while the class-of-service change first reads a cell and builds its write
// command from the reply. A running job refuses another start, so each job is brought to its end
// before the next begins.
const QByteArray Oos2345 = "force ext nr 2345 oos.Telephone 2345";
const QByteArray Oos2346 = "force ext nr 2346 oos.Telephone 2346";

// What the exchange prints for a forced command: echo, a blank line, the
// short completion line.
const QByteArray Answer = "force ext nr 2345 oos.\r\n\r\nFORCE EXT   E0\r\n";

} // namespace

class CommandList : public EngineFixture
{
};

// An item needs three ticks at least: one sends it, one finds the completion line, one logs it and
// moves the index on. The following item goes out at the tick after that, and noticing the end of
// the list takes a tick of its own.
TEST_F(CommandList, SendsEachItemWaitsForItsCompletionLineAndLogsIt)
{
    ASSERT_TRUE(engine.startCommandList(2, {Oos2345, Oos2346}));
    EXPECT_TRUE(engine.jobRunning());
    EXPECT_EQ(engine.progressText(), "0/2");

    ticks(1);
    // Only the part up to the first dot is sent; the rest of the item is the status text for the
    // panel.
    EXPECT_EQ(sent, QList<QByteArray>{"force ext nr 2345 oos."});
    EXPECT_EQ(engine.panel7Text(), "Telephone 2345");
    EXPECT_EQ(gate.idleMinutes, 0) << "a running job counts as activity";

    // Only two new lines: not enough, although the second ends in E0.
    feed("force ext nr 2345 oos.\r\n   E0");
    ticks(3);
    EXPECT_EQ(engine.EngineState, 1);
    // Closes the E0 line and adds an empty one, which makes enough new lines. EngineState then
    // goes from 1 to 2, but nothing is logged until the tick after.
    feed("\r\n\r\n");
    ticks(1);
    EXPECT_EQ(engine.EngineState, 2);
    EXPECT_TRUE(logged.isEmpty());

    ticks(1); // completes the item
    EXPECT_EQ(logged, QList<QByteArray>{Oos2345});
    EXPECT_EQ(engine.progressText(), "1/2");
    EXPECT_EQ(sent.size(), 1) << "the next item goes out at the next tick";

    ticks(1);
    EXPECT_EQ(sent.last(), "force ext nr 2346 oos.");
    feed(Answer);
    ticks(2);
    EXPECT_EQ(logged.size(), 2);
    EXPECT_TRUE(engine.jobRunning());
    EXPECT_EQ(labelsCleared, 0);

    ticks(1); // list exhausted
    EXPECT_FALSE(engine.jobRunning());
    // The spelling is compared exactly. A finished list, a stop and a failed login all leave this
    // same text, so only the reason in ended tells them apart; a time-out shows "Error" instead.
    EXPECT_EQ(engine.panel7Text(), "Stoped");
    EXPECT_EQ(engine.progressText(), "");
    EXPECT_EQ(labelsCleared, 1);
    EXPECT_EQ(ended, QList<Reason>{Reason::Completed});
    EXPECT_TRUE(engine.PendingCommands.isEmpty());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(CommandList, EmptyListEndsAtTheFirstTickWithoutSending)
{
    // An empty list is no reason to refuse the start. The job ends through the normal path, labels
    // included.
    ASSERT_TRUE(engine.startCommandList(2, {}));
    ticks(1);
    EXPECT_FALSE(engine.jobRunning());
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(engine.panel7Text(), "Stoped");
    EXPECT_EQ(labelsCleared, 1);
}

TEST_F(CommandList, ItemIsSplitAtItsFirstDot)
{
    // The first dot closes the command and stays with it. Later dots belong to the status text, so
    // "a.b.c" gives "a." and "b.c", and an item without a dot is status text as a whole.
    struct Case {
        QByteArray item, command, status;
    } cases[] = {
        {"gw cd1 3B45 19.Telephone 345", "gw cd1 3B45 19.", "Telephone 345"},
        {"mw 3 cd5.Stoping mw 3", "mw 3 cd5.", "Stoping mw 3"},
        {"a.b.c", "a.", "b.c"},
        {"no dot here", "", "no dot here"},
        {"ends.", "ends.", ""},
    };
    for (const Case &c : cases) {
        QByteArray command, status;
        OperationEngine::SplitItem(c.item, command, status);
        EXPECT_EQ(command, c.command) << c.item.constData();
        EXPECT_EQ(status, c.status) << c.item.constData();
    }

    // An item without "." shows itself and sends nothing.
    ASSERT_TRUE(engine.startCommandList(2, {"just a note"}));
    ticks(1);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(engine.panel7Text(), "just a note");
}

TEST_F(CommandList, CompletionLineLengthRuleDiffersBetweenModes2And3)
{
    // In mode 2 the limit falls between 41 and 42 characters, with E0 counted: 39 times "x" plus
    // "E0" completes the item, 40 times does not. Mode 3 accepts lines of 42 and 60.
    struct Case {
        quint8 mode;
        int length; // of the completion line, "E0" included
        bool completes;
    } cases[] = {{2, 2, true},   {2, 41, true}, {2, 42, false},
                 {2, 60, false}, {3, 42, true}, {3, 60, true}};
    for (const Case &c : cases) {
        // Lines of the previous case, its E0 line among them, must not be on the screen when the
        // next command goes out.
        screen.clear();
        sent.clear();
        ASSERT_TRUE(engine.startCommandList(c.mode, {"gw cd1 3B45 19.Telephone 345"}));
        ticks(1);
        if (c.mode == 3) {
            feed("gw cd1 3B45 19.\r\nSure?\r\n");
            ticks(2); // prompt seen, then "y."
            EXPECT_EQ(sent.last(), "y.");
        }
        // The two line ends in front supply the new lines the rule asks for, so the length alone
        // decides. For length 2 there is no "x" at all and the line is a bare "E0".
        feed("\r\n\r\n" + QByteArray(c.length - 2, 'x') + "E0\r\n");
        ticks(2);
        // The index moves to 1 when the only item completes. The job still runs at this point,
        // since the end of the list is noticed one tick later.
        EXPECT_EQ(engine.CommandIndex == 1, c.completes)
            << "mode " << int(c.mode) << ", line of " << c.length;
        // A case that did not complete must run into its time-out before the next start is
        // accepted. The bound of 30 keeps a stuck job from looping for ever, and the ASSERT then
        // reports it.
        for (int i = 0; i < 30 && engine.jobRunning(); ++i)
            ticks(1);
        ASSERT_FALSE(engine.jobRunning());
    }
}

TEST_F(CommandList, Mode3ConfirmsEveryCommandAndCountsLinesFromTheCommand)
{
    ASSERT_TRUE(engine.startCommandList(3, {"gw cd1 3B45 19.Telephone 345"}));
    ticks(1);
    EXPECT_EQ(sent, QList<QByteArray>{"gw cd1 3B45 19."});
    // The question is there but its line is still open, so two ticks pass without an answer.
    feed("gw cd1 3B45 19.\r\nWRITE 3B45 19 ?");
    ticks(2);
    EXPECT_EQ(sent.size(), 1) << "the question's line end has not come yet";
    feed("\r\n");
    ticks(1);
    EXPECT_EQ(engine.EngineState, 2);
    ticks(1);
    EXPECT_EQ(sent.last(), "y.");
    // Three lines since the command went out are enough: "y." does not count
    // as a new start.
    feed("y.\r\n   E0\r\n");
    ticks(2);
    // The item is logged as it was given; the confirming "y." leaves no entry.
    EXPECT_EQ(logged, QList<QByteArray>{"gw cd1 3B45 19.Telephone 345"});
    ticks(1);
    EXPECT_FALSE(engine.jobRunning());
}

TEST_F(CommandList, PromptTestNeedsQuestionMarkThenExactlyTheLineEnd)
{
    struct Case {
        const char *text;
        bool prompt;
    } cases[] = {
        {"Sure?\r\n", true},      {"Sure ?\r\n", true}, {"Sure?", false}, // line not ended
        {"Sure? \r\n", false},                                            // a blank after it
        {"Sure?\r\nx", false}, // something arrived after it
        {"Sure?\r\n\r\n", false},
    };
    for (const Case &c : cases) {
        screen.clear();
        ASSERT_TRUE(engine.startCommandList(3, {"gw cd1 3B45 19.Telephone 345"}));
        ticks(1);
        feed(c.text);
        ticks(1);
        // State 2 is reached only when the question was recognised; it is the state from which the
        // next tick sends "y.".
        EXPECT_EQ(engine.EngineState == 2, c.prompt) << c.text;
        // No completion line is ever fed here, so recognised and unrecognised questions alike end
        // by time-out.
        for (int i = 0; i < 50 && engine.jobRunning(); ++i)
            ticks(1);
        ASSERT_FALSE(engine.jobRunning());
    }
}

TEST_F(CommandList, SilentExchangeTimesOutAfterTimeoutTicksWithTheErrorReport)
{
    // An empty field gives the default of 20 ticks, and blanks around a number are ignored.
    struct Case {
        QString edit2;
        int ticks;
    } cases[] = {{"", 20}, {"5", 5}, {" 7 ", 7}};
    for (const Case &c : cases) {
        dialogs.shown.clear();
        // The text must be set before the start, because TimeoutTicks is already fixed when
        // startCommandList returns.
        timeoutText = c.edit2;
        int labelsBefore = labelsCleared;
        ASSERT_TRUE(engine.startCommandList(2, {Oos2345, Oos2346}));
        EXPECT_EQ(engine.TimeoutTicks, c.ticks);
        ticks(1); // sends
        // With "5" the command goes out at tick 1, the job still runs after tick 6 and ends at
        // tick 7.
        ticks(c.ticks);
        EXPECT_TRUE(engine.jobRunning()) << c.edit2.toStdString();
        EXPECT_TRUE(dialogs.shown.isEmpty());
        ticks(1);
        EXPECT_FALSE(engine.jobRunning());
        EXPECT_EQ(dialogs.shown, QStringList{"error: Error in state = 1 by Telephone 2345"});
        EXPECT_EQ(engine.panel7Text(), "Error");
        EXPECT_EQ(labelsCleared, labelsBefore + 1);
        EXPECT_EQ(engine.EngineState, 1) << "state and mode keep their values";
        EXPECT_TRUE(engine.PendingCommands.isEmpty());
        EXPECT_EQ(ended.last(), Reason::TimedOut);
        ticks(3);
        EXPECT_EQ(sent.size(), 1) << "the remaining items are not sent";
        sent.clear();
    }
    EXPECT_TRUE(logged.isEmpty());
}

// The report comes after the timer has been disabled, so no tick runs while
// the box is open.
TEST_F(CommandList, ErrorReportIsShownWithTheTimerAlreadyDisabled)
{
    // The state has to be captured inside error itself: once the tick has returned the job is over
    // in any case, and the order could no longer be seen.
    struct Watching : ScriptedDialogs {
        OperationEngine *engine = nullptr;
        // Starts as true so that the check fails if error is never called.
        bool runningWhenShown = true;
        void error(const QString &t) override
        {
            runningWhenShown = engine->jobRunning() || engine->timer1().isActive();
            ScriptedDialogs::error(t);
        }
    } watching;
    // This test needs an engine of its own, because the dialogs are handed over at construction.
    // The last callback supplies "1" as the time-out text, so three ticks are enough: send, wait,
    // report.
    OperationEngine e(screen, gate, watching,
                      {[](const QByteArray &) {}, {}, {}, [] { return QStringLiteral("1"); }});
    watching.engine = &e;
    ASSERT_TRUE(e.startCommandList(2, {Oos2345}));
    EXPECT_TRUE(e.timer1().isActive());
    // The real timer runs at one second, but it needs an event loop to fire. None runs here, so
    // the direct Timer1Timer calls below are the only ticks.
    EXPECT_EQ(e.timer1().interval(), 1000);
    for (int i = 0; i < 3; ++i)
        e.Timer1Timer();
    ASSERT_EQ(watching.shown.size(), 1);
    EXPECT_FALSE(watching.runningWhenShown);
}

TEST_F(CommandList, StopDuringAWaitEndsAfterTheAnswerWithStoped)
{
    ASSERT_TRUE(engine.startCommandList(2, {Oos2345, Oos2346}));
    ticks(1);
    engine.requestStop();
    ticks(3);
    EXPECT_TRUE(engine.jobRunning()) << "a stop does not interrupt a wait";
    feed(Answer);
    // The first tick finds the completion line; the second logs the item and then obeys the stop.
    // Unlike the end of a list, this needs no further tick.
    ticks(1);
    EXPECT_TRUE(engine.jobRunning());
    ticks(1);
    EXPECT_FALSE(engine.jobRunning());
    EXPECT_EQ(engine.panel7Text(), "Stoped");
    EXPECT_EQ(logged, QList<QByteArray>{Oos2345}) << "the answered item is logged";
    EXPECT_EQ(sent.size(), 1);
    EXPECT_EQ(ended, QList<Reason>{Reason::Stopped});
    EXPECT_EQ(labelsCleared, 1);

    // Every start clears an old stop request.
    ASSERT_TRUE(engine.startCommandList(2, {Oos2346}));
    EXPECT_FALSE(engine.StopRequested);
}

TEST_F(CommandList, CaptureOffRunsTheJobButWritesNoLogLines)
{
    captureOn = false;
    ASSERT_TRUE(engine.startCommandList(2, {Oos2345}));
    ticks(1);
    feed(Answer);
    // Three ticks find the answer, complete the item and notice the end of the list. Only the log
    // depends on captureOn; sending does not.
    ticks(3);
    EXPECT_FALSE(engine.jobRunning());
    EXPECT_EQ(sent.size(), 1);
    EXPECT_TRUE(logged.isEmpty());
}

TEST_F(CommandList, SenderRuleGuardsEveryTick)
{
    // While a login is in progress the tick does nothing at all.
    gate.inProgress = true;
    ASSERT_TRUE(engine.startCommandList(2, {Oos2345}));
    // 30 ticks are more than the default time-out of 20, yet the job neither ends nor reports an
    // error.
    ticks(30);
    EXPECT_TRUE(sent.isEmpty());
    // A tick that gets past the login check sets this to 0, so the unchanged 99 shows that these
    // ticks stopped before it.
    EXPECT_EQ(gate.idleMinutes, 99);
    EXPECT_TRUE(engine.jobRunning());

    // A due login that succeeds runs before the first command.
    gate.inProgress = false;
    gate.due = true;
    // The login and the first command share one tick, so a successful login costs the job no
    // delay.
    ticks(1);
    EXPECT_EQ(gate.logins, 1);
    EXPECT_EQ(sent, QList<QByteArray>{"force ext nr 2345 oos."});
    // A stop is the shortest way to end this job: the answer and two ticks are enough.
    engine.requestStop();
    feed(Answer);
    ticks(2);
    ASSERT_FALSE(engine.jobRunning());

    // A failed login ends the job before it sends.
    sent.clear();
    gate.due = true;
    gate.loginSucceeds = false;
    ASSERT_TRUE(engine.startCommandList(2, {Oos2345}));
    // The login is tried inside the tick, so the start itself still succeeds and the failure ends
    // the job at its first tick.
    ticks(1);
    EXPECT_FALSE(engine.jobRunning());
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(engine.panel7Text(), "Stoped");
    EXPECT_EQ(ended.last(), Reason::LoginFailed);
    EXPECT_TRUE(engine.PendingCommands.isEmpty());
    EXPECT_TRUE(dialogs.shown.isEmpty()) << "the login shows its own message";
}

TEST_F(CommandList, StartsAreRefusedWhileAJobRunsOrWithABadTimeOut)
{
    ASSERT_TRUE(engine.startCommandList(2, {Oos2345}));
    EXPECT_FALSE(engine.startCommandList(2, {Oos2346}));
    // The refused start must leave the list of the running job alone.
    EXPECT_EQ(engine.PendingCommands, QList<QByteArray>{Oos2345});
    engine.requestStop();
    ticks(1);
    feed(Answer);
    ticks(2);
    ASSERT_FALSE(engine.jobRunning());

    // The empty text is not among these, since it stands for the default. Signs, fractions and
    // trailing letters are refused with a message that quotes the text.
    for (const char *bad : {"abc", "-5", "1.5", "12x"}) {
        dialogs.shown.clear();
        timeoutText = bad;
        EXPECT_FALSE(engine.startCommandList(2, {Oos2345})) << bad;
        EXPECT_FALSE(engine.jobRunning());
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_TRUE(dialogs.shown[0].startsWith("error: "));
        EXPECT_TRUE(dialogs.shown[0].contains(QString("\"%1\"").arg(bad))) << dialogs.shown[0];
    }
    // The one command in sent is from the first job; refused starts leave nothing behind that a
    // tick could send.
    ticks(2);
    EXPECT_EQ(sent.size(), 1);
}

// ---------------------------------------------------------------------------

class CosChange : public EngineFixture
{
protected:
    // The directory knows 7, 12 and 345. Extension 13 is absent, which the test of unknown targets
    // relies on.
    CosChange()
    {
        directory.loadFromText("0007\t2207\r\n0012\t2212\r\n0345\t2345\r\n");
        engine.setAutomaticTicks(false);
    }

    // The digits are handed over as a callback that returns the current nonDisp and disp, so a
    // change made after the start would be seen at the next call.
    bool start(const QList<quint16> &targets)
    {
        return engine.startCosChange(targets, directory, [this] {
            return OperationEngine::CosDigits{nonDisp, disp};
        });
    }

    // The exchange's answer to a read: echo, then the dump line whose
    // characters 2-5 are the address and 8-9 the cell, then more lines.
    void readReply(const QByteArray &address, const QByteArray &cell)
    {
        // The leading blank puts the address at character 2, and the two blanks behind it put the
        // cell at character 8. Changing either shifts the fields.
        feed("gr cd1 " + address + ".\r\n\r\n " + address + "  " + cell +
             " 00 00 00 00 00\r\n\r\n");
    }

    ExtensionDirectory directory;
    // nonDisp replaces the first digit of the cell and disp the second; an empty one keeps the
    // digit that was read. "5" turns 13 into 53, and disp "7" turns 44 into 47.
    QByteArray nonDisp, disp;
};

TEST_F(CosChange, ReadsRewritesConfirmsAndLogsKeepingTheOtherDigit)
{
    nonDisp = "5";
    ASSERT_TRUE(start({345}));
    EXPECT_EQ(engine.progressText(), "0/1");
    ticks(1);
    EXPECT_EQ(sent, QList<QByteArray>{"gr cd1 2345."});
    EXPECT_EQ(engine.panel7Text(), "Telephone 345");

    readReply("2345", "13");
    // One tick matches the reply, the next takes the cell from it and sends the write.
    ticks(1);
    EXPECT_EQ(engine.EngineState, 2);
    ticks(1);
    EXPECT_EQ(sent.last(), "gw cd1 2345 53.");
    feed("gw cd1 2345 53.\r\nOLD 13 NEW 53 ?\r\n");
    ticks(1);
    ticks(1);
    EXPECT_EQ(sent.last(), "y.");
    feed("y.\r\n");
    ticks(2);
    EXPECT_EQ(engine.EngineState, 5) << "waits for 8 lines after the reply";
    feed("\r\n\r\n\r\n  E0\r\n");
    // Here the tick that finds the E0 line also logs the command and advances the progress, one
    // tick fewer than in the list modes.
    ticks(1);
    EXPECT_EQ(logged, QList<QByteArray>{"gw cd1 2345 53.Telephone 345"});
    EXPECT_EQ(engine.progressText(), "1/1");
    ticks(1);
    EXPECT_FALSE(engine.jobRunning());
    EXPECT_EQ(engine.panel7Text(), "Stoped");
    EXPECT_EQ(labelsCleared, 1);
    EXPECT_EQ(sent.size(), 3);
}

TEST_F(CosChange, UnknownTargetsAreSkippedAndAReplyForAnotherAddressIgnored)
{
    disp = "7";
    ASSERT_TRUE(start({13, 12}));
    // A target that is not in the directory uses up a tick and counts as progress, but sends
    // nothing and shows no message.
    ticks(1);
    EXPECT_TRUE(sent.isEmpty()) << "13 is in no directory entry";
    EXPECT_EQ(engine.progressText(), "1/2");
    ticks(1);
    EXPECT_EQ(sent, QList<QByteArray>{"gr cd1 2212."});
    readReply("2213", "44");
    // With these extra lines the reply is long enough, so it is the address 2213 in place of 2212
    // that holds the job in state 1.
    feed("\r\n\r\n");
    ticks(3);
    EXPECT_EQ(engine.EngineState, 1);
    readReply("2212", "44");
    ticks(2);
    EXPECT_EQ(sent.last(), "gw cd1 2212 47.");
}

TEST_F(CosChange, BothDigitsEmptyOnlyReadsTheCells)
{
    ASSERT_TRUE(start({7, 12}));
    ticks(1);
    readReply("2207", "21");
    ticks(2); // matched, then nothing to write
    ticks(1);
    EXPECT_EQ(sent.last(), "gr cd1 2212.");
    readReply("2212", "21");
    // Match the reply, find nothing to write, notice the end of the targets. Only writes are
    // logged, so the log stays empty.
    ticks(3);
    EXPECT_FALSE(engine.jobRunning());
    EXPECT_EQ(sent, (QList<QByteArray>{"gr cd1 2207.", "gr cd1 2212."}));
    EXPECT_TRUE(logged.isEmpty());
}

TEST_F(CosChange, TimeOutNamesTheStateAndTheTelephone)
{
    timeoutText = "2";
    nonDisp = "5";
    ASSERT_TRUE(start({345, 7}));
    ticks(1);
    readReply("2345", "13");
    ticks(2);
    EXPECT_EQ(sent.last(), "gw cd1 2345 53.");
    // The time-out of 2 is counted from the write command, not from the start: two ticks wait and
    // the third reports. State 3 is the wait for the question.
    ticks(3); // no question comes
    EXPECT_FALSE(engine.jobRunning());
    EXPECT_EQ(dialogs.shown, QStringList{"error: Error in state = 3 by Telephone 345"});
    EXPECT_EQ(engine.panel7Text(), "Error");
    EXPECT_EQ(sent.size(), 2) << "the remaining targets are not processed";
}

TEST_F(CosChange, StopIsHonouredAfterTheTargetIsFinished)
{
    ASSERT_TRUE(start({7, 12}));
    ticks(1);
    engine.requestStop();
    readReply("2207", "21");
    ticks(1);
    EXPECT_TRUE(engine.jobRunning());
    // With both digits empty the target is finished as soon as its reply has been handled, so the
    // stop takes effect here and 12 is never read.
    ticks(1);
    EXPECT_FALSE(engine.jobRunning());
    EXPECT_EQ(engine.panel7Text(), "Stoped");
    EXPECT_EQ(sent.size(), 1);
}

TEST_F(CosChange, ScreenClearedAfterTheReplyReadsTheCellAgain)
{
    nonDisp = "5";
    ASSERT_TRUE(start({345}));
    ticks(1);
    readReply("2345", "13");
    ticks(1);
    // The reply has been matched, but the cell is taken from the screen only at the next tick.
    // Clearing the screen in between therefore removes the value.
    ASSERT_EQ(engine.EngineState, 2);
    // A new line limit empties the screen; the reply line is gone.
    screen.clear();
    ticks(2);
    EXPECT_EQ(sent, (QList<QByteArray>{"gr cd1 2345.", "gr cd1 2345."}))
        << "no digit is written that the screen no longer shows";
    readReply("2345", "13");
    ticks(2);
    EXPECT_EQ(sent.last(), "gw cd1 2345 53.");
}

TEST_F(CosChange, MoreTargetsThanTheTableHoldsAreRefused)
{
    // Equal targets count one by one, so 2049 times 7 is one too many. The message names the
    // number asked for, and with one fewer the list just fits.
    QList<quint16> many(OperationEngine::CosTargetCapacity + 1, 7);
    EXPECT_FALSE(start(many));
    EXPECT_FALSE(engine.jobRunning());
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].contains("2049")) << dialogs.shown[0];
    many.removeLast();
    EXPECT_TRUE(start(many));
    EXPECT_EQ(engine.CosTargetCount, 2048);
}
