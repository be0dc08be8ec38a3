// The main window's side of the telnet window: the launcher and the
// session indicator over it.

#include "ScriptedDialogs.h"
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

namespace
{

class NoWait : public Waiter
{
public:
    void pause(int) override { QCoreApplication::processEvents(); }
};

} // namespace

TEST(TelnetLauncher, OpensTheWindowShowsTheIndicatorAndClearsAMaximisedWindow)
{
    QTemporaryDir work, program;
    ManualClock clock{QDateTime(QDate(2007, 3, 5), QTime(10, 0))};
    ScriptedDialogs dialogs;
    NoWait waiter;
    MemorySerialLink link;
    TestHost host;
    {
        QFile f(work.filePath("telnet.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Host^127.0.0.1^" + host.portText() + "^^^\r\n");
        QFile cos(work.filePath("cos.dat")); // spares the start-up warning
        ASSERT_TRUE(cos.open(QIODevice::WriteOnly));
        cos.write("1234\t3534\r\n");
    }
    TForm1::Options o;
    o.workDir = work.path();
    o.programDir = program.path();
    o.clock = &clock;
    o.dialogs = &dialogs;
    o.waiter = &waiter;
    o.link = &link;
    TForm1 main(o);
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
        << dialogs.shown.join('\n').toStdString();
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
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
    main.EndOfSession();
}
