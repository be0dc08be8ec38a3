// The telnet window against the telnet server operators meet: telnetd,
// started on loopback by the test, running a shell instead of a login.
#include "telnet/core/SessionView.h"
#include "telnet/core/TelnetSession.h"
#include "telnet/ui/TForm4.h"

#include "PumpUntil.h"
#include "ScriptedDialogs.h"
#include "TelnetPeers.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(TelnetServer, TheWindowGetsAShellPromptAndItsAnswerWithNothingElseInTheView)
{
    const QString missing = MissingTelnetPeers();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    TelnetServerPeer server;
    ASSERT_TRUE(server.start("/bin/sh")) << server.errorText().toStdString();

    QTemporaryDir work;
    ScriptedDialogs dialogs;
    TForm4 form(nullptr);
    form.setWorkDir(work.path());
    form.setDialogs(&dialogs);
    form.show();
    form.Ehost->setText("127.0.0.1");
    form.Eport->setText(QString::number(server.port()));
    QElapsedTimer clock;
    clock.start();
    form.BconnClick();

    const SessionView &v = form.session();
    auto sessionLine = [&v] {
        return v.sessionLine() < v.lineCount() ? v.line(v.sessionLine()) : QByteArray();
    };
    auto prompt = [&] { return sessionLine() == "# " || sessionLine() == "$ "; };
    // The server opens with its option requests and waits for the answers
    // before it starts the shell.
    ASSERT_TRUE(PumpUntil(prompt, 5000)) << v.text().toStdString();
    EXPECT_LT(clock.elapsed(), 5000);
    // The prompt is the first thing on the first line: no option bytes
    // before it.
    EXPECT_EQ(v.line(0), sessionLine());

    for (char c : QByteArray("echo hello\r"))
        form.MemoTnKeyPress(c);
    ASSERT_TRUE(PumpUntil([&] { return v.text().contains("hello\r\n") && prompt(); }))
        << v.text().toStdString();
    // Only the shell's text: nothing below a blank but the line breaks the
    // view joins its lines with.
    const QByteArray text = v.text();
    for (char c : text)
        EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\r' || c == '\n')
            << "byte " << int(static_cast<unsigned char>(c)) << " in " << text.toStdString();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
    form.BdisconnClick();
}
