// The main window's side of the telnet window: the launcher and the
// session indicator over it.

#include "ConsoleHarness.h"
#include "TestFiles.h"
#include "TestHost.h"

#include "common/core/Clock.h"
#include "common/core/Waiter.h"
#include "telnet/core/SessionView.h"
#include "telnet/core/TelnetSession.h"
#include "telnet/ui/TForm4.h"
#include "terminal/core/MemorySerialLink.h"
#include "terminal/ui/TForm1.h"

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(TelnetLauncher, OpensTheWindowShowsTheIndicatorAndClearsAMaximisedWindow)
{
    ConsoleHarness h;
    MemorySerialLink link;
    TestHost host;
    WriteFile(h.work.filePath("telnet.ini"), "Host^127.0.0.1^" + host.portText() + "^^^\r\n");
    WriteFile(h.work.filePath("cos.dat"), "1234\t3534\r\n"); // spares the start-up warning
    TForm1 main(h.options(&link));
    main.show();
    TForm4 *tn = main.Form4;

    emit main.ImageTelnet->clicked();
    EXPECT_TRUE(tn->isVisible());
    EXPECT_TRUE(tn->isMaximized());
    EXPECT_EQ(tn->Tag, 1);
    ASSERT_EQ(tn->CBconn->count(), 2); // read from the main window's working folder
    EXPECT_FALSE(main.ImageTelnetConn->isVisible());

    tn->CBconn->setCurrentIndex(0);
    tn->CBconnSelect();
    ASSERT_TRUE(host.waitForPeer());
    ASSERT_TRUE(PumpUntil([&] { return tn->WStn->connected(); }))
        << h.dialogs.shown.join('\n').toStdString();
    EXPECT_TRUE(main.ImageTelnetConn->isVisible());
    EXPECT_EQ(main.ImageTelnetConn->pos(), main.ImageTelnet->pos());
    host.send("line\r\npartial");
    ASSERT_TRUE(PumpUntil([&] { return tn->session().text().endsWith("partial"); }));

    // Already maximised: the text is cleared, the session goes on and its
    // next words are shown.
    emit main.ImageTelnetConn->clicked();
    EXPECT_EQ(tn->windowTitle(), "Telnet client diconnected");
    EXPECT_EQ(tn->session().text(), QByteArray());
    EXPECT_TRUE(tn->WStn->connected());
    host.send(" more");
    ASSERT_TRUE(PumpUntil([&] { return tn->session().text() == " more"; }));

    // Minimised (it was maximised before): the launcher brings it back
    // maximised, and the session's text stays.
    tn->showMinimized();
    ASSERT_TRUE(tn->isMinimized());
    emit main.ImageTelnetConn->clicked();
    EXPECT_FALSE(tn->isMinimized());
    EXPECT_TRUE(tn->isMaximized());
    EXPECT_EQ(tn->session().text(), QByteArray(" more"));

    host.closePeer();
    ASSERT_TRUE(PumpUntil([&] { return !main.ImageTelnetConn->isVisible(); }));
    EXPECT_TRUE(h.dialogs.shown.isEmpty()) << h.dialogs.shown.join('\n').toStdString();
    main.EndOfSession();
}
