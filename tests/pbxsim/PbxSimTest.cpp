// The real pbxsim program on a real pseudo-terminal, seen from the console's
// side of the line.

#include "PbxSim.h"
#include "ExchangeMemory.h"
#include "FloodSource.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{

// The console's end of the line, opened as a plain file descriptor.
class Line
{
public:
    explicit Line(const QString &device)
    {
        // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal, and
        // O_NONBLOCK lets a read with nothing waiting return at once. A failed open leaves a
        // negative descriptor, which isOpen() reports and the destructor skips.
        m_fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    }
    ~Line()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    void send(const QByteArray &bytes)
    {
        // The whole text must go out in one write. A failed ASSERT leaves only send(), so the
        // calling test still runs on.
        ASSERT_EQ(::write(m_fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    }

    // Reads until the text has arrived or timeoutMs has passed; returns all
    // received so far (the text included, if it came).
    QByteArray readUntil(const QByteArray &text, int timeoutMs = 5000)
    {
        QDeadlineTimer deadline(timeoutMs);
        // The search covers everything since the last take(), so text left over from an earlier
        // answer would end the wait at once. Waiting in slices of at most 50 ms lets it return
        // soon after the text arrives.
        while (!m_received.contains(text) && !deadline.hasExpired())
            readFor(int(qMin<qint64>(50, deadline.remainingTime())));
        return m_received;
    }

    // Reads whatever arrives within ms.
    QByteArray readFor(int ms)
    {
        QDeadlineTimer deadline(ms);
        // The body runs at least once, so even a wait of 0 ms collects what is already there.
        // Otherwise the call lasts the full time however early bytes arrive, which is what lets
        // tests use it to show that nothing more comes.
        do {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(qMax<qint64>(0, deadline.remainingTime()))) > 0) {
                char buffer[65536];
                const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
                if (n > 0)
                    m_received.append(buffer, n);
            }
        } while (!deadline.hasExpired());
        return m_received;
    }

    // Hands over the collected bytes and empties the store, so that the next readUntil() or
    // readFor() sees only what arrives afterwards.
    QByteArray take()
    {
        QByteArray r = m_received;
        m_received.clear();
        return r;
    }

private:
    int m_fd = -1;
    // Everything received since the last take(). Both read methods return all of it, not just the
    // bytes they added.
    QByteArray m_received;
};

// Each test gets its own fixture object, and so its own simulator and line. The start-up helper
// uses ASSERT, which leaves only the helper itself, so tests wrap it in ASSERT_NO_FATAL_FAILURE to
// stop when the start fails.
class PbxSimProgram : public testing::Test
{
protected:
    // Starts pbxsim, opens the line and reads the start-up text up to the prompt.
    void start(const QStringList &options = {}, bool readBanner = true)
    {
        ASSERT_TRUE(sim.start(options)) << qPrintable(sim.errorText());
        line = std::make_unique<Line>(sim.devicePath());
        ASSERT_TRUE(line->isOpen()) << qPrintable(sim.devicePath());
        // Tests that examine the very first bytes pass false; for the others the start-up text is
        // dropped here, so that their first answer begins with the echo of their command.
        if (readBanner) {
            ASSERT_TRUE(line->readUntil("\r\n\r\n>").endsWith("\r\n\r\n>"));
            line->take();
        }
    }

    // Sends a command and returns everything up to the prompt that ends its answer.
    QByteArray command(const QByteArray &text, const QByteArray &end = "\r\n\r\n>")
    {
        // A command that ends in a question gets no prompt, so its caller must pass the question's
        // ending as end. On a timeout the partial answer is returned and the caller's checks have
        // to catch it.
        line->send(text);
        line->readUntil(end);
        return line->take();
    }

    PbxSim sim;
    // Declared after sim so that it is destroyed first: the console's end closes before the
    // simulator object goes away.
    std::unique_ptr<Line> line;
};

TEST_F(PbxSimProgram, GreetsEchoesAndLogsOn)
{
    ASSERT_TRUE(sim.start({"--password", "4321"})) << qPrintable(sim.errorText());
    Line l(sim.devicePath());
    EXPECT_TRUE(l.readUntil(">").startsWith("\r\nVEXA EXCHANGE"));
    l.take();

    l.send("sl ol 5.");
    // The question ends the text: nothing may follow its line end.
    EXPECT_EQ(l.readUntil("?\r\n"), "sl ol 5.\r\nPASSWORD?\r\n");
    // Nothing was taken since the question, so the same text must come back unchanged; a prompt
    // arriving late would make it longer.
    EXPECT_EQ(l.readFor(300), "sl ol 5.\r\nPASSWORD?\r\n");
    l.take();
    l.send("4321.");
    // The exact comparison also shows that the password is not echoed: the answer starts with a
    // line end, not with "4321.".
    EXPECT_EQ(l.readUntil(">"), "\r\nWELCOME, LEVEL 5 SESSION OPEN\r\n**RC 0001 E0\r\n\r\n>");
    l.take();
    l.send("sl ol 5.");
    l.readUntil("?\r\n");
    l.take();
    l.send("1234.");
    EXPECT_TRUE(l.readUntil(">").contains("E2 PASSWORD INCORRECT"));
}

TEST_F(PbxSimProgram, NoLoginQuestionWhenAskedNotTo)
{
    ASSERT_NO_FATAL_FAILURE(start({"--no-login-question"}));
    const QByteArray out = command("sl ol 5.");
    EXPECT_FALSE(out.contains('?'));
    EXPECT_TRUE(out.contains("E0"));
}

TEST_F(PbxSimProgram, OperationsCompleteWithShortE0Lines)
{
    ASSERT_NO_FATAL_FAILURE(start());
    for (const QByteArray cmd :
         {"force ext nr 2345 oos.", "force ext nr 2345 ins.", "force trk nr 12 oos.",
          "force trk nr 12 ins.", "mw 5 cd5 D06E.", "mw 5 cd5.", "mw 6 cd4 AE76.", "mw 6 cd4."}) {
        const QByteArray out = command(cmd);
        const QList<QByteArray> lines = out.split('\n');
        ASSERT_GE(lines.size(), 4) << out.constData();
        EXPECT_EQ(lines[0], cmd + "\r");
        // An answer ends in "E0\r\n\r\n>", which splits at the line feeds into the completion
        // line, a lone "\r" and ">". The completion is therefore third from the end; in the
        // shortest answer, of four pieces, that is index 1, right after the echo.
        const QByteArray completion = lines[lines.size() - 3].trimmed();
        EXPECT_TRUE(completion.endsWith("E0")) << completion.constData();
        EXPECT_LT(completion.size(), 42);
    }
}

TEST_F(PbxSimProgram, MemoryWriteAndReadBackWithCosSeed)
{
    QTemporaryDir dir;
    QFile cos(dir.filePath("cos.dat"));
    ASSERT_TRUE(cos.open(QIODevice::WriteOnly));
    cos.write("0345\t2345\r\n0346\t2346\r\n");
    // Closing flushes the file, which must be complete before another process reads it.
    cos.close();
    ASSERT_NO_FATAL_FAILURE(start({"--cos", cos.fileName()}));

    QByteArray out = command("gr cd1 2345.");
    QList<QByteArray> lines = out.split('\n');
    ASSERT_GE(lines.size(), 3);
    // Characters 2-5 the address, 8 and 9 the class-of-service digits.
    EXPECT_EQ(lines[1].mid(1, 4), "2345");
    const QByteArray seeded =
        QByteArray::number(ExchangeMemory::seedCos(345), 16).toUpper().rightJustified(2, '0');
    EXPECT_EQ(lines[1].mid(7, 2), seeded);

    // Only the first digit is changed, to 5; the second keeps its seeded value, so the read-back
    // below can tell that both digits were written as given. The write waits for a "y." before it
    // completes.
    out = command("gw cd1 2345 5" + seeded.right(1) + ".", "?\r\n");
    EXPECT_TRUE(out.endsWith("?\r\n"));
    EXPECT_EQ(line->readFor(200), QByteArray()) << "nothing after the question";
    out = command("y.");
    EXPECT_TRUE(out.contains("\r\n**RC 0002 E0\r\n"));

    lines = command("gr cd1 2345.").split('\n');
    EXPECT_EQ(lines[1].mid(7, 2), "5" + seeded.right(1));

    // The extension's status cell follows force ext nr.
    command("force ext nr 345 oos.");
    // The sum is D06E, sent here as lower-case hex digits.
    lines = command("gr cd1 " + QByteArray::number(0xCF29 + 0x145, 16) + ".").split('\n');
    EXPECT_EQ(lines[1].mid(7, 2), "80");
    EXPECT_TRUE(command("force ext nr 999 oos.").contains("E6 EXTENSION NOT EQUIPPED"));
}

TEST_F(PbxSimProgram, RangeDumpAndEscAbort)
{
    ASSERT_NO_FATAL_FAILURE(start({"--bps", "2000"}));
    // T5731: 8 lines, the last at 65E5, directly followed by the **RC line.
    QList<QByteArray> lines = command("gr cd1 6575 65f4.").split('\n');
    // 6575 to 65F4 is 128 bytes, or 8 rows of 16. With the echo before them and the **RC line, the
    // empty line and the prompt after them, that makes 12 pieces, so index 8 is the last row.
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[8].mid(1, 4), "65E5");
    EXPECT_GT(lines[8].size(), 60);
    EXPECT_TRUE(lines[9].startsWith("**RC") && lines[9].trimmed().endsWith("E0"));

    // T6251 is 192 lines: at 2000 bytes/s it runs for about 7 s. Stop it.
    line->send("gr cd1 bb2a c729.");
    // BB4A starts the third row (BB2A, BB3A, BB4A), so the dump is surely running when the ESC
    // goes out.
    line->readUntil(" BB4A");
    line->send("\x1b");
    const QByteArray out = line->readUntil("E9 DUMP ABORTED\r\n\r\n>");
    EXPECT_TRUE(out.endsWith("E9 DUMP ABORTED\r\n\r\n>")) << out.right(200).constData();
    // The text still holds everything since the command, so this counts all rows sent, including
    // those before the ESC. The full dump would have 192, the last starting at C71A.
    EXPECT_LT(out.count('\n'), 30);
    EXPECT_FALSE(out.contains(" C71A"));
}

TEST_F(PbxSimProgram, SilentOnlyEchoes)
{
    ASSERT_NO_FATAL_FAILURE(start({"--silent"}));
    line->send("force ext nr 2345 oos.");
    // The echo has no line end after it, and the whole half second passes before the comparison,
    // so a delayed answer would show up.
    EXPECT_EQ(line->readFor(500), "force ext nr 2345 oos.");
}

TEST_F(PbxSimProgram, ErrorModeNeverCompletes)
{
    ASSERT_NO_FATAL_FAILURE(start({"--error"}));
    const QByteArray out = command("force ext nr 2345 oos.");
    EXPECT_TRUE(out.contains("**RC 0001 E7 COMMAND REJECTED")) << out.constData();
    EXPECT_FALSE(out.contains("E0\r\n"));
}

TEST_F(PbxSimProgram, LineSpeedIsEmulated)
{
    ASSERT_NO_FATAL_FAILURE(start({"--bps", "1000"}));
    // About 640 bytes of answer: at 1000 bytes/s not complete after 100 ms.
    line->send("gr cd1 1000 108f.");
    // About 100 bytes fit into this time, while the **RC line comes only after all nine rows.
    EXPECT_FALSE(line->readFor(100).contains("**RC"));
    EXPECT_TRUE(line->readUntil("**RC").contains("**RC"));
}

TEST_F(PbxSimProgram, FloodDeliversEveryByte)
{
    ASSERT_NO_FATAL_FAILURE(start({"--flood", "0.5", "--flood-exit"}, false));
    QByteArray received = line->readUntil("FLOOD END ", 20000);
    // The marker's position equals the number of flood bytes before it, so a lost or extra byte
    // shifts it away from 524288, which is half of 1048576.
    const qsizetype marker = received.indexOf("FLOOD END ");
    ASSERT_GE(marker, 0);
    QDeadlineTimer deadline(5000);
    // The marker can arrive before the rest of its line; the count and checksum after it are
    // compared only once the line end is in.
    while (received.indexOf("\r\n", marker) < 0 && !deadline.hasExpired())
        received = line->readFor(50);
    EXPECT_EQ(marker, 524288);
    // The checksum is computed from the bytes that arrived, so altered or reordered data fails
    // even when the count is right.
    const QByteArray expected = "FLOOD END 524288 BYTES FNV1A " +
                                QByteArray::number(FloodSource::fnv1a(received.left(marker)), 16)
                                    .toUpper()
                                    .rightJustified(8, '0');
    EXPECT_EQ(received.mid(marker), expected + "\r\n");
    EXPECT_TRUE(sim.waitForLine(expected));
    // --flood-exit: it ends by itself once everything has been read.
    QElapsedTimer t;
    t.start();
    while (sim.isRunning() && t.elapsed() < 5000)
        sim.waitForLine("never", 100);
    EXPECT_FALSE(sim.isRunning());
}

TEST_F(PbxSimProgram, LinkAndCleanEndOnSigterm)
{
    QTemporaryDir dir;
    const QString link = dir.filePath("pbx");
    ASSERT_NO_FATAL_FAILURE(start({"--link", link}));
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), sim.devicePath());
    sim.stop();
    EXPECT_EQ(sim.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(link));
}

TEST_F(PbxSimProgram, BannerAgainForEachNewConsole)
{
    ASSERT_NO_FATAL_FAILURE(
        start({"--banner", "FIRST LINE\\nSECOND LINE", "--banner-on-open"}, false));
    EXPECT_TRUE(line->readUntil(">").contains("\r\nFIRST LINE\r\nSECOND LINE\r\n\r\n>"));
    // The first console must be gone before the second opens, so that the second counts as a new
    // one.
    line.reset();
    Line second(sim.devicePath());
    const QByteArray out = second.readUntil(">");
    EXPECT_EQ(out, "\r\nFIRST LINE\r\nSECOND LINE\r\n\r\n>");
    EXPECT_EQ(second.readFor(200), out) << "the old text was discarded";
}

TEST_F(PbxSimProgram, ExclusiveLineLeftBehindIsReleased)
{
    // A console that made the line exclusive and ended without undoing it
    // must not lock the next console out.
    ASSERT_NO_FATAL_FAILURE(start());
    // The exclusive mark belongs to the terminal, not to this descriptor. Since the fixture's line
    // stays open, closing this one does not clear it.
    const int fd = ::open(sim.devicePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ioctl(fd, TIOCEXCL), 0);
    ::close(fd);
    int exclusive = 1;
    QDeadlineTimer deadline(3000);
    // The release happens in the other process at its own time, so the mark is polled for up to 3
    // seconds. Starting from 1 makes sure that it is asked for at least once.
    while (exclusive && !deadline.hasExpired()) {
        line->readFor(20);
        ASSERT_EQ(::ioctl(line->fd(), TIOCGEXCL, &exclusive), 0);
    }
    EXPECT_EQ(exclusive, 0);
}

TEST_F(PbxSimProgram, BreakFromTheConsoleIsInvisibleOnAPseudoTerminal)
{
    // A break condition on a pseudo-terminal is accepted by the driver but
    // never reaches the other side: no byte, no event. The console's break
    // must therefore leave the line usable and add nothing to it.
    ASSERT_NO_FATAL_FAILURE(start());
    // The fixture's line is still open on the same terminal, and each incoming byte goes to only
    // one reader, so that line must not read during this test.
    QSerialPort port(sim.devicePath());
    ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << qPrintable(port.errorString());
    EXPECT_TRUE(port.setBreakEnabled(true));
    EXPECT_TRUE(port.setBreakEnabled(false));
    port.write("force trk nr 3 oos.");
    ASSERT_TRUE(port.waitForBytesWritten(2000));
    QByteArray got;
    QDeadlineTimer deadline(5000);
    while (!got.contains("\r\n\r\n>") && !deadline.hasExpired())
        if (port.waitForReadyRead(100))
            got += port.readAll();
    // The echo has to be the very first thing received; a byte caused by the break would stand
    // before it.
    EXPECT_TRUE(got.startsWith("force trk nr 3 oos.\r\nTRK 3")) << got.toHex(' ').constData();
}

TEST(PbxSimOptions, HelpAndBadOptions)
{
    QProcess p;
    p.start(PbxSim::programPath(), {"--help"});
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(p.exitCode(), 0);
    const QByteArray help = p.readAllStandardOutput();
    for (const char *option :
         {"--link", "--banner", "--bps", "--flood", "--flood-exit", "--password",
          "--no-login-question", "--cos", "--load-dump", "--silent", "--error", "--garbage",
          "--drop", "--require-login", "--banner-on-open"})
        EXPECT_TRUE(help.contains(option)) << option;

    // The same QProcess can be started again because its first run has finished.
    p.start(PbxSim::programPath(), {"--bps", "fast"});
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(p.readAllStandardError().contains("--bps"));
}

TEST(PbxSimOptions, InstalledItNamesItselfAndSaysWhyItsLinkCannotBeMade)
{
    // Started by its installed name, through a link.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString installed = dir.filePath("vexapbx-sim");
    // The link gives the program another name to be started by, which its messages must then
    // carry.
    ASSERT_TRUE(QFile::link(PbxSim::programPath(), installed));
    struct Case {
        QStringList args;
        int status;
        QByteArray err; // the start of the message
    };
    // Faulty options end with status 2, a link that cannot be created with status 1. The first two
    // texts include the line end and so fix the entire first line; the others fix only its
    // beginning.
    const QList<Case> cases = {
        {{"--bogus"}, 2, "vexapbx-sim: unknown option --bogus (see vexapbx-sim --help)\n"},
        {{"-x"}, 2, "vexapbx-sim: unknown option -x (see vexapbx-sim --help)\n"},
        {{"--bps", "fast"}, 2, "vexapbx-sim: --bps needs"},
        {{"--link", dir.filePath("no/such/ttyPBX")},
         1,
         "vexapbx-sim: cannot create the link " + dir.filePath("no/such/ttyPBX").toLocal8Bit() +
             ": No such file or directory"},
    };
    for (const Case &c : cases) {
        QProcess p;
        p.start(installed, c.args);
        ASSERT_TRUE(p.waitForFinished(5000));
        const QByteArray err = p.readAllStandardError();
        EXPECT_EQ(p.exitCode(), c.status) << c.args.join(' ').toStdString();
        EXPECT_TRUE(err.startsWith(c.err)) << err.toStdString();
    }
}

} // namespace
