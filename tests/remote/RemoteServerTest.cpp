// The remote terminal server over real loopback sockets: the texts byte for
// byte, the password rules and their guards, the one slot, the operator's
// disconnect, Save, and the address and port texts.

#include "ScriptedDialogs.h"
#include "SocketTestSupport.h"
#include "TelnetPeers.h"

#include "common/core/Clock.h"
#include "remote/core/PasswordInput.h"
#include "remote/core/RemoteAddress.h"
#include "remote/core/RemoteServer.h"
#include "remote/core/RemoteTexts.h"

#include <gtest/gtest.h>

namespace
{

const QByteArray Greeting = QByteArray(RemoteTexts::Welcome) + RemoteTexts::EnterPassword;

class RemoteServerTest : public ::testing::Test
{
protected:
    ManualClock clock;
    ScriptedDialogs dialogs;
    bool enabled = true;
    QByteArray address = "127.0.0.1";
    QByteArray port = QByteArray::number(FreeLoopbackPort());
    QByteArray full = "secret";
    QByteArray viewer = "look";
    QByteArray toPbx;
    qint64 pending = 0;
    QStringList panel8;
    std::unique_ptr<RemoteServer> server;

    void SetUp() override { make(); }

    void make()
    {
        server = std::make_unique<RemoteServer>(
            RemoteServer::Settings{[this] { return enabled; }, [this] { return address; },
                                   [this] { return port; }, [this] { return full; },
                                   [this] { return viewer; }},
            RemoteServer::Hooks{[this](const QByteArray &b) { toPbx += b; },
                                [this] { return pending; }},
            clock, dialogs);
        QObject::connect(server.get(), &RemoteServer::panel8Changed,
                         [this](const QString &t) { panel8 << t; });
    }

    quint16 listenPort() const { return server->listenPort(); }

    // A caller that has been welcomed and given a password.
    std::unique_ptr<Caller> login(const QByteArray &password, const QByteArray &reply)
    {
        auto c = std::make_unique<Caller>(listenPort());
        EXPECT_TRUE(c->waitFor(Greeting));
        c->send(password + "\r");
        EXPECT_TRUE(c->waitFor(reply));
        // The user reads the answer before typing.
        later(RemoteServer::TypeAheadQuietMs);
        return c;
    }

    // A caller that has been welcomed and given a wrong password, whose
    // answer is now due after the delay.
    std::unique_ptr<Caller> wrongGuess(const QByteArray &guess = "guess")
    {
        auto c = std::make_unique<Caller>(listenPort());
        EXPECT_TRUE(c->waitFor(Greeting));
        c->send(guess + "\r");
        EXPECT_TRUE(PumpUntil([&] { return server->refusing(); }));
        return c;
    }

    // Moves the clock on and runs the timed rules.
    void later(qint64 ms)
    {
        clock.set(clock.now().addMSecs(ms));
        server->tick();
    }
};

TEST_F(RemoteServerTest, FullUserIsWelcomedAndTypesToTheExchange)
{
    server->start();
    ASSERT_TRUE(server->listening());
    EXPECT_EQ(server->listenAddress(), QHostAddress(QHostAddress::LocalHost));

    Caller c(listenPort());
    ASSERT_TRUE(c.waitFor(Greeting));
    EXPECT_EQ(c.received, Greeting);
    EXPECT_EQ(server->panel8Text(), "127.0.0.1");
    EXPECT_TRUE(server->PopupMenu2Popup());

    // The password split over two segments, the CR in the second.
    c.send("sec");
    Pump(50);
    EXPECT_FALSE(server->RAlogged());
    c.send("ret\r");
    ASSERT_TRUE(c.waitFor(RemoteTexts::FullAccess));
    EXPECT_EQ(c.received, Greeting + RemoteTexts::FullAccess);
    EXPECT_TRUE(server->RAlogged());
    EXPECT_TRUE(server->RAfull());
    EXPECT_TRUE(toPbx.isEmpty()) << "the password never reaches the exchange";

    later(RemoteServer::TypeAheadQuietMs); // the user reads the answer
    c.send("dis\r");
    ASSERT_TRUE(PumpUntil([&] { return toPbx.size() >= 4; }));
    EXPECT_EQ(toPbx, QByteArray("dis\r"));

    server->PbxOutput("E0\r\n");
    ASSERT_TRUE(c.waitFor("E0\r\n"));
    EXPECT_TRUE(c.received.endsWith(QByteArray(RemoteTexts::FullAccess) + "E0\r\n"));
}

TEST_F(RemoteServerTest, ViewerSeesOutputButNeverTypes)
{
    server->start();
    auto c = login("look", RemoteTexts::ViewerAccess);
    EXPECT_TRUE(server->RAlogged());
    EXPECT_FALSE(server->RAfull());
    c->send("force ext nr 2345 oos.\r");
    Pump(100);
    server->PbxOutput("line\r\n");
    ASSERT_TRUE(c->waitFor("line\r\n"));
    EXPECT_TRUE(toPbx.isEmpty());
}

TEST_F(RemoteServerTest, TextAfterThePasswordsCrIsDropped)
{
    server->start();
    Caller c(listenPort());
    ASSERT_TRUE(c.waitFor(Greeting));
    c.send("secret\rdis\r");
    ASSERT_TRUE(c.waitFor(RemoteTexts::FullAccess));
    Pump(50);
    EXPECT_TRUE(toPbx.isEmpty());
}

TEST_F(RemoteServerTest, SecondCallerIsBusyWhileTheFirstWaitsAndWhileLoggedIn)
{
    server->start();
    Caller first(listenPort());
    ASSERT_TRUE(first.waitFor(Greeting));

    Caller waiting(listenPort());
    ASSERT_TRUE(waiting.waitClosed());
    EXPECT_EQ(waiting.received, QByteArray(RemoteTexts::Busy));

    first.send("secret\r");
    ASSERT_TRUE(first.waitFor(RemoteTexts::FullAccess));
    Caller loggedIn(listenPort());
    ASSERT_TRUE(loggedIn.waitClosed());
    EXPECT_EQ(loggedIn.received, QByteArray(RemoteTexts::Busy));

    // The first user's session went on untouched.
    EXPECT_FALSE(first.closed);
    EXPECT_EQ(server->panel8Text(), "127.0.0.1");
    server->PbxOutput("still here");
    EXPECT_TRUE(first.waitFor("still here"));
}

TEST_F(RemoteServerTest, WrongPasswordIsAnsweredLateWhileTheSlotStaysTaken)
{
    server->start();
    auto guesser = wrongGuess();
    Caller &c = *guesser;
    EXPECT_EQ(c.received, Greeting) << "no answer before the delay";
    c.send("secret\r"); // after a refusal nothing from this socket counts

    Caller parallel(listenPort());
    ASSERT_TRUE(parallel.waitClosed());
    EXPECT_EQ(parallel.received, QByteArray(RemoteTexts::Busy));

    later(RemoteServer::WrongPasswordDelayMs - 1);
    Pump(50);
    EXPECT_FALSE(c.closed);
    later(1);
    ASSERT_TRUE(c.waitClosed());
    EXPECT_EQ(c.received, Greeting + RemoteTexts::WrongPassword);
    EXPECT_EQ(server->panel8Text(), RemoteTexts::Disconnected);
    EXPECT_FALSE(server->RAlogged());

    Caller next(listenPort());
    EXPECT_TRUE(next.waitFor(Greeting));
}

TEST_F(RemoteServerTest, EmptyPasswordFieldGrantsNothing)
{
    struct Case {
        const char *full, *viewer, *typed;
        const char *reply;
    };
    const Case cases[] = {
        {"", "look", "", RemoteTexts::WrongPassword},
        {"secret", "", "", RemoteTexts::WrongPassword},
        {"", "", "", RemoteTexts::WrongPassword},
        {"", "look", "look", RemoteTexts::ViewerAccess},
        {"secret", "", "secret", RemoteTexts::FullAccess},
    };
    server->start();
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string("full '") + k.full + "' viewer '" + k.viewer + "' typed '" +
                     k.typed + "'");
        full = k.full;
        viewer = k.viewer;
        Caller c(listenPort());
        ASSERT_TRUE(c.waitFor(Greeting));
        c.send(QByteArray(k.typed) + "\r");
        if (k.reply == RemoteTexts::WrongPassword) {
            ASSERT_TRUE(PumpUntil([&] { return server->refusing(); }));
            later(RemoteServer::WrongPasswordDelayMs);
            ASSERT_TRUE(c.waitClosed());
        } else {
            ASSERT_TRUE(c.waitFor(k.reply));
            server->DisconnRAuserClick();
            ASSERT_TRUE(c.waitClosed());
        }
        EXPECT_TRUE(c.received.startsWith(Greeting + k.reply));
        EXPECT_TRUE(toPbx.isEmpty());
        later(RemoteServer::MaxLockoutMs); // no lockout between the cases
    }
}

TEST_F(RemoteServerTest, NoPasswordAtAllIsSaidOnceWhenListening)
{
    full.clear();
    viewer.clear();
    server->start();
    server->restart();
    EXPECT_EQ(dialogs.shown.size(), 1);
    ASSERT_FALSE(dialogs.shown.isEmpty());
    EXPECT_TRUE(dialogs.shown[0].startsWith("warning: Remote access is enabled"));
}

TEST_F(RemoteServerTest, RepeatedFailuresLockTheAddressOutForADoublingTime)
{
    server->start();
    auto fail = [&] {
        auto c = wrongGuess("nope");
        later(RemoteServer::WrongPasswordDelayMs);
        EXPECT_TRUE(c->waitClosed());
        EXPECT_EQ(c->received, Greeting + RemoteTexts::WrongPassword);
    };
    for (int i = 0; i < RemoteServer::LockoutFailures; ++i)
        fail();
    EXPECT_GT(server->lockoutRemainingMs(), 0);
    {
        Caller locked(listenPort());
        ASSERT_TRUE(locked.waitClosed());
        EXPECT_EQ(locked.received, QByteArray(RemoteTexts::Busy)) << "even with the right password";
    }
    later(RemoteServer::FirstLockoutMs);
    EXPECT_EQ(server->lockoutRemainingMs(), 0);
    for (int i = 0; i < RemoteServer::LockoutFailures; ++i)
        fail();
    // The lockout runs from the fifth failure; its answer came a delay later.
    EXPECT_EQ(server->lockoutRemainingMs(),
              2 * RemoteServer::FirstLockoutMs - RemoteServer::WrongPasswordDelayMs);

    // A success resets the doubling.
    later(2 * RemoteServer::FirstLockoutMs);
    auto ok = login("secret", RemoteTexts::FullAccess);
    server->DisconnRAuserClick();
    ASSERT_TRUE(ok->waitClosed());
    for (int i = 0; i < RemoteServer::LockoutFailures; ++i)
        fail();
    EXPECT_EQ(server->lockoutRemainingMs(),
              RemoteServer::FirstLockoutMs - RemoteServer::WrongPasswordDelayMs);
}

TEST_F(RemoteServerTest, TheLockoutIsPerAddressATimeOutIsNoGuessAndALockoutIsLogged)
{
    server->start();
    QStringList reports;
    QObject::connect(server.get(), &RemoteServer::report, [&](const QString &t) { reports << t; });
    const QHostAddress first("127.0.0.1"), other("127.0.0.2");
    // Slow callers from the first address: refused, never locked out.
    for (int i = 0; i < RemoteServer::LockoutFailures + 1; ++i) {
        Caller slow(listenPort(), true, first);
        ASSERT_TRUE(slow.waitFor(Greeting));
        later(RemoteServer::PasswordTimeoutMs);
        later(RemoteServer::WrongPasswordDelayMs);
        ASSERT_TRUE(slow.waitClosed());
        EXPECT_EQ(slow.received, Greeting + RemoteTexts::WrongPassword);
    }
    EXPECT_EQ(server->lockoutRemainingMs(), 0);
    // Wrong passwords from the other address lock out only that one.
    for (int i = 0; i < RemoteServer::LockoutFailures; ++i) {
        Caller guesser(listenPort(), true, other);
        ASSERT_TRUE(guesser.waitFor(Greeting));
        guesser.send("nope\r");
        ASSERT_TRUE(PumpUntil([&] { return server->refusing(); }));
        later(RemoteServer::WrongPasswordDelayMs);
        ASSERT_TRUE(guesser.waitClosed());
    }
    EXPECT_EQ(server->lockoutRemainingMs(other),
              RemoteServer::FirstLockoutMs - RemoteServer::WrongPasswordDelayMs);
    EXPECT_EQ(server->lockoutRemainingMs(first), 0);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0], "Remote access: 5 wrong passwords from 127.0.0.2; callers from it are "
                          "turned away for 1 minute");
    {
        Caller locked(listenPort(), true, other);
        ASSERT_TRUE(locked.waitClosed());
        EXPECT_EQ(locked.received, QByteArray(RemoteTexts::Busy));
    }
    Caller user(listenPort(), true, first);
    ASSERT_TRUE(user.waitFor(Greeting));
    user.send("secret\r");
    ASSERT_TRUE(user.waitFor(RemoteTexts::FullAccess));
}

TEST_F(RemoteServerTest, ACallerRightAfterTheUsersHangUpIsWelcomed)
{
    server->start();
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        auto user = login("secret", RemoteTexts::FullAccess);
        user->socket.disconnectFromHost();
        // The hang-up has reached the server's system, not yet the server.
        QThread::msleep(5);
        Caller next(listenPort());
        ASSERT_TRUE(next.waitFor(Greeting)) << next.received.toStdString();
        next.socket.abort();
        ASSERT_TRUE(PumpUntil([&] { return !server->userConnected(); }));
        Pump(5);
    }
}

TEST_F(RemoteServerTest, SilentOrEndlessCallerCountsAsWrongPassword)
{
    server->start();
    {
        Caller silent(listenPort());
        ASSERT_TRUE(silent.waitFor(Greeting));
        silent.send("secr");
        Pump(30);
        later(RemoteServer::PasswordTimeoutMs - 1);
        Pump(30);
        EXPECT_FALSE(silent.closed);
        EXPECT_FALSE(server->refusing());
        later(1);
        later(RemoteServer::WrongPasswordDelayMs);
        ASSERT_TRUE(silent.waitClosed());
        EXPECT_EQ(silent.received, Greeting + RemoteTexts::WrongPassword);
    }
    {
        // Not a byte (after a caller who typed): the slot is freed sooner.
        Caller mute(listenPort());
        ASSERT_TRUE(mute.waitFor(Greeting));
        later(RemoteServer::FirstByteTimeoutMs - 1);
        Pump(30);
        EXPECT_FALSE(mute.closed);
        EXPECT_FALSE(server->refusing());
        later(1);
        ASSERT_TRUE(PumpUntil([&] { return server->refusing(); }));
        later(RemoteServer::WrongPasswordDelayMs);
        ASSERT_TRUE(mute.waitClosed());
        EXPECT_EQ(mute.received, Greeting + RemoteTexts::WrongPassword);
    }
    {
        Caller endless(listenPort());
        ASSERT_TRUE(endless.waitFor(Greeting));
        endless.send(QByteArray(PasswordInput::MaxBytes + 1, 'x'));
        ASSERT_TRUE(PumpUntil([&] { return server->refusing(); }));
        later(RemoteServer::WrongPasswordDelayMs);
        ASSERT_TRUE(endless.waitClosed());
        EXPECT_EQ(endless.received, Greeting + RemoteTexts::WrongPassword);
    }
}

TEST_F(RemoteServerTest, PasswordBufferIsBounded)
{
    PasswordInput in;
    const QByteArray longest(PasswordInput::MaxBytes, 'p');
    EXPECT_EQ(in.feed(longest, longest, ""), PasswordInput::Outcome::Waiting);
    EXPECT_EQ(in.feed("\r", longest, ""), PasswordInput::Outcome::Full);
    in.clear();
    EXPECT_EQ(in.feed(longest, "x", ""), PasswordInput::Outcome::Waiting);
    EXPECT_EQ(in.feed(QByteArray(100 << 20, 'p'), "x", ""), PasswordInput::Outcome::Wrong);
    EXPECT_LE(in.RApassBuf().size(), PasswordInput::MaxBytes + 1);
}

TEST_F(RemoteServerTest, UserWhoStopsReadingIsDisconnected)
{
    server->start();
    const QByteArray block(64 * 1024, 'o');
    auto stalledViewer = [&] {
        auto c = login("look", RemoteTexts::ViewerAccess);
        c->socket.setReadBufferSize(1);
        QObject::disconnect(&c->socket, &QTcpSocket::readyRead, nullptr, nullptr);
        return c;
    };
    auto push = [&](qint64 limit) {
        for (qint64 sent = 0; server->RAlogged() && sent < limit; sent += block.size()) {
            server->PbxOutput(block);
            QCoreApplication::processEvents();
        }
    };

    // Past the soft cap (the system's buffers hold the rest) but within the
    // hard cap, the user stays while the stall time has not passed: a slow
    // reader keeps its stream. Then it goes, and panel 8 says so.
    auto slow = stalledViewer();
    push(RemoteServer::OutputHardCap - 2 * block.size());
    EXPECT_TRUE(server->RAlogged());
    later(RemoteServer::OutputStallMs);
    server->PbxOutput(block);
    EXPECT_FALSE(server->RAlogged());
    EXPECT_EQ(server->panel8Text(), RemoteTexts::Disconnected);

    // Past the hard cap the cut comes at once, whatever the clock says.
    auto stuck = stalledViewer();
    push(qint64(256) << 20);
    EXPECT_FALSE(server->RAlogged());

    Caller next(listenPort());
    EXPECT_TRUE(next.waitFor(Greeting)) << "the slot is free again";
}

TEST_F(RemoteServerTest, FullUserWaitsForTheSerialLine)
{
    server->start();
    auto c = login("secret", RemoteTexts::FullAccess);
    pending = RemoteServer::SerialHighWater;
    c->send("abcdef");
    Pump(100);
    EXPECT_TRUE(toPbx.isEmpty());
    pending = 0;
    ASSERT_TRUE(PumpUntil([&] { return toPbx.size() >= 6; }));
    EXPECT_EQ(toPbx, QByteArray("abcdef"));

    // A large paste arrives complete and in order, a little at a time.
    QByteArray paste;
    for (int i = 0; i < 20000; ++i)
        paste += QByteArray::number(i) + ' ';
    toPbx.clear();
    c->send(paste);
    int steps = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            // The serial line takes what it was given before the next slice.
            ++steps;
            return toPbx.size() >= paste.size();
        },
        20000));
    EXPECT_EQ(toPbx, paste);
}

TEST_F(RemoteServerTest, OperatorDisconnectsTheUser)
{
    server->start();
    EXPECT_FALSE(server->PopupMenu2Popup());
    auto c = login("secret", RemoteTexts::FullAccess);
    EXPECT_EQ(panel8, QStringList({"127.0.0.1"}));
    server->DisconnRAuserClick();
    ASSERT_TRUE(c->waitClosed());
    EXPECT_TRUE(c->received.endsWith(RemoteTexts::OperatorDisconnect));
    EXPECT_EQ(panel8, QStringList({"127.0.0.1", "Disconnected"}));
    EXPECT_FALSE(server->PopupMenu2Popup());
}

TEST_F(RemoteServerTest, UncheckedSwitchStopsForwardingAndTypingAtOnce)
{
    server->start();
    auto c = login("secret", RemoteTexts::FullAccess);
    enabled = false;
    server->PbxOutput("hidden");
    c->send("typed");
    Pump(100);
    EXPECT_FALSE(c->received.contains("hidden"));
    EXPECT_TRUE(toPbx.isEmpty());
    EXPECT_FALSE(c->closed) << "the connection stays until Save";
    enabled = true;
    server->PbxOutput("shown");
    EXPECT_TRUE(c->waitFor("shown"));
}

TEST_F(RemoteServerTest, SaveWithRemoteAccessOffDisconnects)
{
    server->start();
    auto c = login("look", RemoteTexts::ViewerAccess);
    enabled = false;
    server->restart();
    ASSERT_TRUE(c->waitClosed());
    EXPECT_FALSE(server->listening());
    EXPECT_EQ(server->panel8Text(), RemoteTexts::Disconnected);
}

TEST_F(RemoteServerTest, SaveWithRemoteAccessOnMovesTheListenerAndKeepsTheUser)
{
    server->start();
    auto c = login("secret", RemoteTexts::FullAccess);
    const quint16 old = listenPort();
    port = QByteArray::number(FreeLoopbackPort());
    server->restart();
    ASSERT_TRUE(server->listening());
    EXPECT_NE(listenPort(), old);
    EXPECT_EQ(QByteArray::number(listenPort()), port);
    server->PbxOutput("kept");
    EXPECT_TRUE(c->waitFor("kept"));
}

TEST_F(RemoteServerTest, LateCloseOfAnOldConnectionLeavesTheNewUserAlone)
{
    server->start();
    auto old = login("look", RemoteTexts::ViewerAccess);
    // The old user goes quiet and never reads, so its close lingers.
    old->socket.setReadBufferSize(1);
    server->DisconnRAuserClick();
    auto fresh = login("secret", RemoteTexts::FullAccess);
    old->socket.abort();
    Pump(200);
    EXPECT_TRUE(server->RAlogged());
    EXPECT_TRUE(server->RAfull());
    EXPECT_EQ(server->panel8Text(), "127.0.0.1");
    server->PbxOutput("yours");
    EXPECT_TRUE(fresh->waitFor("yours"));
}

TEST_F(RemoteServerTest, ListenerThatCannotListenSaysWhyOnce)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    port = QByteArray::number(taken.serverPort());
    server->start();
    EXPECT_FALSE(server->listening());
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].startsWith("error: Remote access cannot listen on address "
                                            "127.0.0.1, port " +
                                            QString::fromLatin1(port) + ": "))
        << dialogs.shown[0].toStdString();
}

TEST_F(RemoteServerTest, NothingSentWithThePasswordReachesTheExchangeWhateverItsSize)
{
    server->start();
    for (const QByteArray &password : {QByteArray("secret"), QByteArray("look")}) {
        SCOPED_TRACE(password.toStdString());
        Caller c(listenPort());
        ASSERT_TRUE(c.waitFor(Greeting));
        // The password and 8000 bytes of commands in one write: far more
        // than the socket's read buffer.
        QByteArray commands;
        for (int n = 0; commands.size() < 8000; ++n)
            commands += QByteArray::number(n).rightJustified(7, '0') + '\r';
        c.send(password + "\r" + commands);
        ASSERT_TRUE(
            c.waitFor(password == "secret" ? RemoteTexts::FullAccess : RemoteTexts::ViewerAccess));
        Pump(200);
        for (int i = 0; i < 4; ++i)
            later(RemoteServer::TickMs);
        Pump(50);
        EXPECT_TRUE(toPbx.isEmpty()) << toPbx.left(40).toStdString();
        if (password == "secret") {
            // What is sent after the answer does count.
            c.send("dis\r");
            ASSERT_TRUE(PumpUntil([&] { return toPbx == "dis\r"; }));
        }
        server->DisconnRAuserClick();
        ASSERT_TRUE(c.waitClosed());
        toPbx.clear();
    }
}

TEST_F(RemoteServerTest, HangingUpOnAWrongPasswordSavesNoTime)
{
    server->start();
    // A guesser who hangs up at once, by close or by reset, still waits out
    // each answer's delay: five guesses take at least five delays.
    const qint64 t0 = clock.monotonicMs();
    QList<qint64> guessedAt;
    for (int attempt = 0; guessedAt.size() < RemoteServer::LockoutFailures && attempt < 200;
         ++attempt) {
        Caller c(listenPort());
        ASSERT_TRUE(PumpUntil([&] { return c.received.size() >= 4 || c.closed; }));
        if (c.received.startsWith(RemoteTexts::Busy)) {
            ASSERT_TRUE(c.waitClosed());
            later(500);
            continue;
        }
        ASSERT_TRUE(c.waitFor(Greeting));
        guessedAt << clock.monotonicMs() - t0;
        c.send("guess" + QByteArray::number(attempt) + "\r");
        ASSERT_TRUE(PumpUntil([&] { return server->refusing(); }));
        if (attempt % 2)
            c.socket.abort();
        else
            c.socket.disconnectFromHost();
        ASSERT_TRUE(PumpUntil([&] { return !server->userConnected(); }));
        Pump(20);
    }
    ASSERT_EQ(guessedAt.size(), RemoteServer::LockoutFailures);
    for (int i = 1; i < guessedAt.size(); ++i)
        EXPECT_GE(guessedAt[i] - guessedAt[i - 1], RemoteServer::WrongPasswordDelayMs)
            << "guess " << i;
    // The fifth caller's slot is free no earlier than a delay after it.
    EXPECT_GE(guessedAt.last() + RemoteServer::WrongPasswordDelayMs,
              RemoteServer::LockoutFailures * RemoteServer::WrongPasswordDelayMs);
}

TEST_F(RemoteServerTest, TimedRulesIgnoreAWallClockSteppedBack)
{
    server->start();
    auto c = wrongGuess();
    // The system sets the clock an hour back: the answer still comes after
    // the delay, not an hour later.
    clock.set(clock.now().addSecs(-3600));
    later(RemoteServer::WrongPasswordDelayMs);
    ASSERT_TRUE(c->waitClosed());
    EXPECT_EQ(c->received, Greeting + RemoteTexts::WrongPassword);
}

TEST_F(RemoteServerTest, AViewersInputIsNotReadFasterThanTheWindowPerTick)
{
    server->start();
    auto c = login("look", RemoteTexts::ViewerAccess);
    // A viewer that sends as fast as it can is held back by TCP: the server
    // does not read and drop at the sender's pace.
    const QByteArray block(1 << 20, 'x');
    for (int i = 0; i < 32; ++i)
        c->socket.write(block);
    Pump(500);
    // The system's buffers on both sides take a few MiB; the rest waits.
    EXPECT_GT(c->socket.bytesToWrite(), 16 << 20);
    // A tick takes at most the small window, so a second of ticks frees
    // little.
    for (int i = 0; i < 4; ++i) {
        later(RemoteServer::TickMs);
        Pump(50);
    }
    EXPECT_GT(c->socket.bytesToWrite(), 16 << 20);
    EXPECT_TRUE(server->userConnected());
    EXPECT_TRUE(toPbx.isEmpty());
    // Output still flows to the viewer.
    server->PbxOutput("line\r\n");
    ASSERT_TRUE(c->waitFor("line\r\n"));
}

TEST_F(RemoteServerTest, KeepAliveIsOnForTheUser)
{
    server->start();
    auto c = login("look", RemoteTexts::ViewerAccess);
    ExpectKeepAlive(server->userDescriptor());
}

TEST_F(RemoteServerTest, PasswordEndsAtCrOrAtLf)
{
    // Raw clients end a line with CR, CR LF (nc -C) or LF alone (nc);
    // telnet clients with CR LF or CR NUL.
    const struct {
        QByteArray sent, reply;
    } cases[] = {
        {"secret\r", RemoteTexts::FullAccess},
        {"secret\n", RemoteTexts::FullAccess},
        {"look\r\n", RemoteTexts::ViewerAccess},
        {QByteArray("look\r\0", 6), RemoteTexts::ViewerAccess},
        {"secret \n", RemoteTexts::WrongPassword},
    };
    server->start();
    for (const auto &k : cases) {
        SCOPED_TRACE(k.sent.toStdString());
        Caller c(listenPort());
        ASSERT_TRUE(c.waitFor(Greeting));
        c.send(k.sent);
        if (k.reply == RemoteTexts::WrongPassword) {
            // The last case: the slot stays taken until the refusal is due.
            ASSERT_TRUE(PumpUntil([&] { return server->refusing(); }));
            break;
        }
        ASSERT_TRUE(c.waitFor(k.reply));
        c.socket.abort();
        ASSERT_TRUE(PumpUntil([&] { return !server->userConnected(); }));
    }
    EXPECT_TRUE(toPbx.isEmpty());
}

TEST_F(RemoteServerTest, ARawClientsCyrillicReachesTheExchangeAsTyped)
{
    server->start();
    auto c = login("secret", RemoteTexts::FullAccess);
    // "я ф", "яф", "я ъ dis.", "яэ" in code page 1251: text, every byte.
    const QByteArray typed[] = {"\xff \xf4\r", "\xff\xf4\r", "\xff \xfa dis.\r", "\xff\xfd\xfe\r"};
    QByteArray expected;
    for (const QByteArray &t : typed) {
        c->send(t);
        expected += t;
        ASSERT_TRUE(PumpUntil([&] { return toPbx.size() >= expected.size(); }))
            << toPbx.toHex(' ').toStdString();
    }
    Pump(30);
    EXPECT_EQ(toPbx, expected) << toPbx.toHex(' ').toStdString();
    // Never an option byte on its screen, and the output's 255 single.
    EXPECT_EQ(c->received, Greeting + RemoteTexts::FullAccess);
    server->PbxOutput("\xff\r\n");
    ASSERT_TRUE(c->waitFor("\xff\r\n"));
    EXPECT_FALSE(c->received.contains("\xff\xff"));
}

TEST_F(RemoteServerTest, RawClientGetsEveryByteAsItIs)
{
    // A client that sends no IAC is never sent one, and a 255 of the
    // exchange's output reaches it single.
    server->start();
    auto c = login("secret", RemoteTexts::FullAccess);
    const QByteArray out = "\xc7\xe0\xff\xe2\xea\xe0 \xef\xf0\xe8\xed\xff\xf2\xe0\r\n";
    server->PbxOutput(out);
    ASSERT_TRUE(c->waitFor(out));
    EXPECT_EQ(c->received, Greeting + RemoteTexts::FullAccess + out);
    // A telnet client that negotiates nothing still doubles the "я" it
    // types: from then on it gets the output's 255 doubled too.
    c->send("\xc7\xe0\xff\xff\r\n");
    ASSERT_TRUE(PumpUntil([&] { return toPbx.size() >= 5; }));
    EXPECT_EQ(toPbx, "\xc7\xe0\xff\r\n");
    server->PbxOutput("\xc7\xe0\xff\r\n");
    ASSERT_TRUE(c->waitFor("\xc7\xe0\xff\xff\r\n"));
}

TEST_F(RemoteServerTest, TelnetClientsCommandsNeverReachTheExchangeOrThePassword)
{
    const QByteArray IAC("\xff"), DO("\xfd"), WILL("\xfb"), SB("\xfa"), SE("\xf0"), IP("\xf4");
    server->start();
    Caller c(listenPort());
    ASSERT_TRUE(c.waitFor(Greeting));
    // What a negotiating client opens with, inside the password and split
    // across it: window size, terminal type, echo, a subnegotiation.
    c.send(IAC + WILL + "\x1f" + IAC + DO + "\x01" + "se" + IAC);
    Pump(30);
    c.send(SB + QByteArray("\x1f\x00\x50\x00\x18", 5) + IAC + SE + IAC + WILL + "\x1f" + "cret" +
           QByteArray("\r\0", 2));
    ASSERT_TRUE(c.waitFor(RemoteTexts::FullAccess));
    // Refused once each, never anything asked.
    EXPECT_EQ(c.received, Greeting + "\xff\xfe\x1f\xff\xfc\x01" + RemoteTexts::FullAccess);
    later(RemoteServer::TypeAheadQuietMs);

    // Enter as CR NUL, Ctrl-C as IAC IP with a timing mark.
    c.send("dis" + QByteArray("\r\0", 2) + "x" + IAC + IP + IAC + DO + "\x06" + "\xff\xff");
    ASSERT_TRUE(PumpUntil([&] { return toPbx.size() >= 6; }));
    Pump(30);
    EXPECT_EQ(toPbx, QByteArray("dis\rx\x03\xff"));
    ASSERT_TRUE(c.waitFor("\xff\xfc\x06"));
    // The client speaks telnet: a 255 of the output goes to it doubled.
    server->PbxOutput("\xc7\xe0\xff\xe2\r\n");
    ASSERT_TRUE(c.waitFor("\xc7\xe0\xff\xff\xe2\r\n"));
    EXPECT_TRUE(c.received.endsWith(QByteArray(RemoteTexts::FullAccess) + "\xff\xfc\x06" +
                                    "\xc7\xe0\xff\xff\xe2\r\n"));
}

TEST_F(RemoteServerTest, WhatIsDroppedAfterThePasswordStillSpeaksTelnet)
{
    // A telnet client's requests sent along with the password, and more
    // while its typing ahead is still being dropped: each is refused, and
    // the client, having spoken telnet, gets a 255 of the output doubled.
    server->start();
    Caller c(listenPort());
    ASSERT_TRUE(c.waitFor(Greeting));
    // More than one read of the socket, the request at the end.
    c.send("secret\r" + QByteArray(6000, 't') + QByteArray("\xff\xfd\x18") + "typed");
    ASSERT_TRUE(c.waitFor(QByteArray(RemoteTexts::FullAccess)));
    ASSERT_TRUE(c.waitFor("\xff\xfc\x18"));
    c.send("more" + QByteArray("\xff\xfb\x1f") + "\r");
    ASSERT_TRUE(c.waitFor("\xff\xfe\x1f"));
    later(RemoteServer::TypeAheadQuietMs);
    c.send("dis\r");
    ASSERT_TRUE(PumpUntil([&] { return toPbx.size() >= 4; }));
    EXPECT_EQ(toPbx, QByteArray("dis\r"));
    server->PbxOutput("\xff\r\n");
    ASSERT_TRUE(c.waitFor("\xff\xff\r\n"));
}

TEST_F(RemoteServerTest, AViewersClientStillGetsItsRefusals)
{
    server->start();
    auto c = login("look", RemoteTexts::ViewerAccess);
    // Ctrl-C in a telnet client: the client waits for the timing mark's
    // answer before it shows output again.
    c->send("\xff\xf4\xff\xfd\x06");
    ASSERT_TRUE(c->waitFor("\xff\xfc\x06"));
    Pump(30);
    EXPECT_TRUE(toPbx.isEmpty());
}

TEST_F(RemoteServerTest, TheTelnetClientForcedToNegotiateLogsInAndTypesALine)
{
    const QString missing = MissingTelnetPeers();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    server->start();
    TelnetClientPeer client;
    // A port written with a leading "-" makes the client negotiate at once,
    // as it does on the telnet port.
    ASSERT_TRUE(client.start({"--", "127.0.0.1", "-" + QString::number(listenPort())}))
        << client.errorText().toStdString();
    ASSERT_TRUE(client.waitForScreen("Enter password:")) << client.screen().toStdString();
    client.type("secret\r");
    ASSERT_TRUE(client.waitForScreen("You have Full Access to PBX."))
        << client.screen().toStdString();
    EXPECT_TRUE(toPbx.isEmpty());
    Pump(50);
    later(RemoteServer::TypeAheadQuietMs);
    client.type("force ext nr 2345 oos.\r");
    ASSERT_TRUE(PumpUntil([&] { return toPbx.contains("oos."); })) << client.screen().toStdString();
    Pump(100);
    // The client's own line end, and not one command byte.
    EXPECT_TRUE(toPbx == "force ext nr 2345 oos.\r\n" || toPbx == "force ext nr 2345 oos.\r")
        << toPbx.toHex(' ').toStdString();
    server->PbxOutput("\xd1\xf2\xe0\xf2\xf3\xf1 \xff E0\r\n");
    EXPECT_TRUE(client.waitForScreen("\xd1\xf2\xe0\xf2\xf3\xf1 \xff E0"))
        << client.screen().toStdString();
}

TEST(RemoteAddress, TextsBecomeAddressesAndPorts)
{
    struct Case {
        const char *text;
        const char *address; // listener address chosen
    };
    const Case addresses[] = {
        {"127.0.0.1", "127.0.0.1"},          {"010.0.0.1", "10.0.0.1"},  {"0.0.0.0", "0.0.0.0"},
        {"192.168.001.020", "192.168.1.20"}, {"256.1.1.1", "127.0.0.1"}, {"1.2.3", "127.0.0.1"},
        {"localhost", "127.0.0.1"},          {" 1.2.3.4", "127.0.0.1"},  {"", "127.0.0.1"},
        {"0x7f.0.0.1", "127.0.0.1"},
    };
    for (const Case &k : addresses)
        EXPECT_EQ(ResolveListenAddress(k.text).toString().toStdString(), k.address) << k.text;

    struct PortCase {
        const char *text;
        quint16 port;
    };
    const PortCase ports[] = {
        {"2424", 2424},  {"02424", 2424},       {"65535", 65535}, {"1", 1},
        {"", 2323},      {"xyz", 2323},         {"1F", 2323},     {"0", 2323},
        {"65536", 2323}, {"99999999999", 2323}, {" 23", 2323},    {"-5", 2323},
    };
    for (const PortCase &k : ports)
        EXPECT_EQ(ResolveListenPort(k.text), k.port) << k.text;
    EXPECT_FALSE(ParsePort("1F").has_value()) << "the NMS link keeps its port";
    EXPECT_FALSE(ParseIPv4Address("1.2.3.4.5").has_value());
}

} // namespace
