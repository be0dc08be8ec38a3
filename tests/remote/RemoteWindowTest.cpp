// The main window with remote access and NMS forwarding switched on in
// Setings.str: every chunk from the exchange reaches the remote user and the
// NMS host, a full user's typing reaches the exchange, panel 8 and the status
// bar's menu follow the user, and closing the window closes the listener.

#include "ConsoleHarness.h"
#include "SocketTestSupport.h"
#include "TestFiles.h"

#include "common/core/Clock.h"
#include "remote/core/NmsLink.h"
#include "remote/core/RemoteServer.h"
#include "remote/core/RemoteTexts.h"
#include "remote/core/TrapBuffer.h"
#include "settings/core/RemoteSettings.h"
#include "settings/ui/SettingsPage.h"
#include "terminal/core/MemorySerialLink.h"
#include "terminal/ui/TForm1.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTcpServer>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace
{

// What a caller receives before typing anything. Waiting for it also proves that the window has
// accepted the connection.
const QByteArray Greeting = QByteArray(RemoteTexts::Welcome) + RemoteTexts::EnterPassword;

class RemoteWindowTest : public ::testing::Test, protected ConsoleHarness
{
protected:
    MemorySerialLink link;
    Sink sink;
    // Picked when the fixture is built, so the settings written in SetUp, the callers and the
    // rival listener in the last test all use one number.
    quint16 remotePort = FreeLoopbackPort();

    // Writes both settings files before any window exists. Each test calls start() or builds
    // TForm1 itself afterwards, so the window finds remote access and NMS forwarding already
    // switched on.
    void SetUp() override
    {
        qputenv("VEXAPBX_PORTS", "/dev/vexa-test-port");
        WriteFile(work.filePath("Setings.ini"), QByteArray(30, '\0'));
        RemoteSettings rs;
        rs.CBoxEnDi = true;
        rs.EpassRA = "secret";
        rs.EpassRAviewer = "look";
        rs.EsetPass = "set";
        rs.EipAddRA = "127.0.0.1";
        rs.EportRA = QByteArray::number(remotePort);
        rs.CBoxTrap = true;
        rs.EipTrap = "127.0.0.1";
        rs.EportTrap = QByteArray::number(sink.port());
        // An empty result means the file was saved; otherwise the test stops here instead of
        // running a window on other settings.
        ASSERT_TRUE(SaveSetingsStr(work.filePath("Setings.str"), rs).isEmpty());
    }

    // Builds the window on the in-memory link, so a test plays the exchange with inject() and
    // reads what was typed to it from sentBytes().
    std::unique_ptr<TForm1> start() { return std::make_unique<TForm1>(options(&link)); }
};

TEST_F(RemoteWindowTest, ExchangeOutputReachesTheUserAndTheNmsHost)
{
    auto form = start();
    ASSERT_TRUE(form->remoteServer().listening());
    EXPECT_EQ(form->remoteServer().listenPort(), remotePort);
    EXPECT_EQ(form->panelText(8), "Disconnected");
    ASSERT_TRUE(PumpUntil([&] { return form->nmsLink().established(); }));

    Caller user(remotePort);
    ASSERT_TRUE(user.waitFor(Greeting));
    EXPECT_EQ(form->panelText(8), "127.0.0.1");
    user.send("secret\r");
    ASSERT_TRUE(user.waitFor(RemoteTexts::FullAccess));

    const QByteArray out = "force ext nr 2345 oos.\r\nE0\r\n";
    link.inject(out);
    ASSERT_TRUE(user.waitFor(out));
    ASSERT_TRUE(PumpUntil([&] { return sink.all().size() >= out.size(); }));
    EXPECT_EQ(sink.all(), out);
    EXPECT_TRUE(user.received.endsWith(out));

    clock.advanceMs(RemoteServer::TypeAheadQuietMs); // the user reads the answer
    user.send("dis\r");
    ASSERT_TRUE(PumpUntil([&] { return link.sentBytes().size() >= 4; }));
    EXPECT_EQ(link.sentBytes(), QByteArray("dis\r"));

    // Unchecking the switch stops forwarding at once, before any Save.
    form->SettingsPageWidget->CBoxEnDi->setChecked(false);
    form->SettingsPageWidget->CBoxTrap->setChecked(false);
    link.inject("unseen\r\n");
    Pump(100);
    EXPECT_FALSE(user.received.contains("unseen"));
    EXPECT_FALSE(sink.all().contains("unseen"));
}

TEST_F(RemoteWindowTest, StatusBarMenuDisconnectsTheUser)
{
    auto form = start();
    form->PopupMenu2Popup(QPoint(0, 0));
    EXPECT_EQ(form->DisconnRAuser->text(), "Disconnect Remote user");
    EXPECT_FALSE(form->DisconnRAuser->isEnabled());
    form->PopupMenu2->hide();

    Caller user(remotePort);
    ASSERT_TRUE(user.waitFor(Greeting));
    // The menu is opened again because the item's enabled state is brought up to date on opening.
    // Qt ignores trigger() on a disabled action, so the disconnect below depends on this. The
    // caller has given no password yet, and being connected is enough to enable the item.
    form->PopupMenu2Popup(QPoint(0, 0));
    EXPECT_TRUE(form->DisconnRAuser->isEnabled());
    form->PopupMenu2->hide();
    form->DisconnRAuser->trigger();
    ASSERT_TRUE(user.waitClosed());
    EXPECT_TRUE(user.received.endsWith(RemoteTexts::OperatorDisconnect));
    EXPECT_EQ(form->panelText(8), "Disconnected");
}

TEST_F(RemoteWindowTest, ASaveMovesTheListenerToTheAddressAndPasswordsThePageShows)
{
    auto form = start();
    ASSERT_TRUE(form->remoteServer().listening());
    const quint16 moved = FreeLoopbackPort();
    SettingsPage &page = *form->SettingsPageWidget;
    page.EportRA->setText(QString::number(moved));
    page.EpassRA->setText("other");
    // Typed, not saved: the core already reads what the page shows.
    EXPECT_EQ(form->core().settings().remote.EpassRA, "other");
    EXPECT_EQ(form->remoteServer().listenPort(), remotePort);
    dialogs.shown.clear();
    page.Button3Click();
    EXPECT_EQ(dialogs.shown, QStringList{});
    ASSERT_TRUE(form->remoteServer().listening());
    EXPECT_EQ(form->remoteServer().listenPort(), moved);
    Caller user(moved);
    ASSERT_TRUE(user.waitFor(Greeting));
    user.send("other\r");
    EXPECT_TRUE(user.waitFor(RemoteTexts::FullAccess));
}

TEST_F(RemoteWindowTest, ClosingTheWindowClosesTheListenerTheUserAndTheNmsLink)
{
    auto form = start();
    // The link can be established at its own end before the sink has accepted the socket, and
    // sockets[0] is used below, so both are awaited.
    ASSERT_TRUE(PumpUntil([&] { return form->nmsLink().established() && !sink.sockets.empty(); }));
    Caller user(remotePort);
    ASSERT_TRUE(user.waitFor(Greeting));
    user.send("look\r");
    ASSERT_TRUE(user.waitFor(RemoteTexts::ViewerAccess));
    // A flood's last batch is still gathering when the operator closes.
    link.inject("first\r\n");
    link.inject("last words\r\n");
    // The answer is queued first because close() asks its question before it returns.
    dialogs.questionAnswers.enqueue(true);
    form->close();
    // Checked without pumping: the listener must be down by the time close() returns.
    EXPECT_FALSE(form->remoteServer().listening());
    EXPECT_TRUE(user.waitClosed());
    // A viewer gets the exchange's output too, and both lines must be sent before the socket
    // closes.
    EXPECT_TRUE(user.received.endsWith("first\r\nlast words\r\n"));
    ASSERT_TRUE(
        PumpUntil([&] { return sink.sockets[0]->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(sink.all(), "first\r\nlast words\r\n");
}

TEST_F(RemoteWindowTest, WhatTheNmsHostHadNotTakenAtCloseGoesFirstAfterTheNextStart)
{
    // Capture on: the day's capture file is what the exchange printed.
    WriteFile(work.filePath("Setings.ini"), SetingsIniBytes({7, 0, 1, 0, 1, 30, 0, 0, 4711}));
    sink.reading = false; // the NMS host's program has stopped reading
    auto form = start();
    ASSERT_TRUE(PumpUntil([&] { return form->nmsLink().established() && !sink.sockets.empty(); }));
    QByteArray printed;
    for (int n = 0; printed.size() < 12 * NmsLink::SendWindow;) {
        QByteArray block;
        for (int i = 0; i < 1000; ++i, ++n)
            block += "S" + QByteArray::number(n).rightJustified(7, '0') + " record \xff\r\n";
        printed += block;
        link.inject(block);
        Pump(1);
    }
    dialogs.questionAnswers.enqueue(true);
    form->close();
    const qint64 kept = form->nmsLink().keptAtClose();
    form.reset();
    const QString backlog = program.filePath("nms-backlog.tmp");
    TrapBuffer file;
    QString error;
    EXPECT_EQ(file.load(backlog, &error), kept);
    EXPECT_GT(kept, 0);
    const QByteArray capture = ReadFile(program.filePath("archive/2007/03/05-03-07.CAP"));
    ASSERT_TRUE(capture == printed) << capture.size() << " of " << printed.size();
    // The host dies without having read; the next start's host reads.
    sink.sockets[0]->abort();
    sink.reading = true;
    auto next = start();
    const QByteArray wire = QByteArray(printed).replace("\xff", "\xff\xff");
    ASSERT_TRUE(PumpUntil(
        [&] { return sink.streams.size() == 2 && sink.streams[1].size() >= wire.size(); }, 20000))
        << (sink.streams.size() == 2 ? sink.streams[1].size() : -1) << " of " << wire.size();
    Pump(50);
    // Nothing the first host's program could have read is missing: the
    // second host has the capture file byte for byte.
    EXPECT_TRUE(sink.streams[1] == wire) << sink.streams[1].size() << " of " << wire.size();
    // Sent, not proven yet: a crash now would not lose it.
    EXPECT_TRUE(QFile::exists(backlog));
}

// A box stands at start-up (the listener's port is taken) while the
// exchange prints: the configured NMS host gets every line, and the link
// never tries any other address.
class StartupBoxDialogs : public ScriptedDialogs
{
public:
    // Runs inside error(), so the box counts as standing until this returns, much as a modal box
    // holds its caller while events go on.
    std::function<void()> whileShown;
    void error(const QString &t) override
    {
        ScriptedDialogs::error(t);
        if (whileShown)
            whileShown();
    }
};

TEST_F(RemoteWindowTest, LinesPrintedWhileAStartupBoxStandsReachTheConfiguredNmsHost)
{
    // Holding the port before the window is built makes its own attempt to listen fail, which
    // brings up the box.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, remotePort));
    StartupBoxDialogs boxes;
    QByteArray printed;
    boxes.whileShown = [&] {
        for (int i = 0; i < 20; ++i) {
            const QByteArray line = "line " + QByteArray::number(i) + " while the box stands\r\n";
            printed += line;
            link.inject(line);
            // Pumping between lines lets timers and sockets run while the box stands, so a
            // connection attempt could begin in the middle of the printing.
            Pump(20);
        }
    };
    auto listenerBox = [&] {
        return std::any_of(boxes.shown.begin(), boxes.shown.end(), [](const QString &t) {
            return t.startsWith("error: Remote access cannot listen");
        });
    };
    auto form = std::make_unique<TForm1>(options(&link, &boxes));
    // The box must wait until the constructor has returned; it appears only once the event loop is
    // pumped below.
    EXPECT_FALSE(listenerBox()) << "not inside the start-up";
    QList<quint16> ports;
    // Connected after construction, so it records only later attempts; the check on attempts()
    // does not depend on this list.
    QObject::connect(&form->nmsLink(), &NmsLink::attemptStarted,
                     [&] { ports << form->nmsLink().port(); });
    ASSERT_TRUE(PumpUntil(listenerBox));
    // Twenty line ends mean the callback ran exactly once, so one error box was shown.
    EXPECT_EQ(printed.count('\n'), 20);
    link.inject("after\r\n");
    printed += "after\r\n";
    // Lines printed during the box and after it must arrive as one unbroken sequence, with none
    // lost or repeated.
    ASSERT_TRUE(PumpUntil([&] { return sink.all().size() >= printed.size(); }));
    EXPECT_EQ(sink.all(), printed);
    EXPECT_EQ(form->nmsLink().attempts(), 1);
    for (quint16 p : ports)
        EXPECT_EQ(p, sink.port());
    EXPECT_EQ(form->nmsLink().host(), QHostAddress(QHostAddress::LocalHost));
}

} // namespace
