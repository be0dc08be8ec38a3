// The console as a program: one instance per user and program name, and the
// end of the session by signal (port closed, files closed, Setings.ini
// written, exit status 0).

#include "PbxSim.h"

#include "common/core/LineBreaks.h"
#include "common/core/LineTimes.h"
#include "settings/core/SettingsWords.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace
{

// An empty path and a file that can't be opened both give an empty array. The tests can therefore
// poll for a capture file that does not exist yet: "contains" is simply false until the file is
// there.
QByteArray readFile(const QString &path)
{
    if (path.isEmpty())
        return {};
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Tests the condition before looking at the deadline, so it is tried at least once even with ms at
// 0. The thread sleeps 20 ms between tries and runs no event loop, so the condition must read its
// state afresh, from disk for example.
bool waitFor(const std::function<bool()> &cond, int ms)
{
    QDeadlineTimer d(ms);
    while (!cond()) {
        if (d.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

class ProgramTest : public ::testing::Test
{
protected:
    // The copied program and its capture tree live in "program", the settings and tables in
    // "work", which is the working folder of the run, and "runtime" stands in for the user's
    // runtime folder. The folders go with the fixture, so a test must end its processes first.
    QTemporaryDir program, work, runtime;
    PbxSim sim;
    QString exe;

    void SetUp() override
    {
        ASSERT_TRUE(program.isValid() && work.isValid() && runtime.isValid());
        // The capture tree lies under the program's folder: run a copy.
        exe = program.filePath("vexapbx");
        ASSERT_TRUE(QFile::copy(VEXAPBX_PROGRAM, exe));
        QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);
        ASSERT_TRUE(sim.start({"--banner", "PROGRAM TEST EXCHANGE"}))
            << sim.errorText().toStdString();
        SettingsWords w;
        w.set(SettingsWords::Speed, 7);
        w.set(SettingsWords::SendCr, 1);
        w.set(SettingsWords::Timeout, 20);
        w.set(9, 1234); // a reserved word survives the run
        QFile f(work.filePath("Setings.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(w.toBytes());
        f.close();
        // No explicit close here: the destructor flushes and closes the file when SetUp returns,
        // which is before a test launches the program.
        QFile cos(work.filePath("cos.dat"));
        ASSERT_TRUE(cos.open(QIODevice::WriteOnly));
        cos.write("1234\t3534\r\n");
    }

    // ports: VEXAPBX_PORTS ("-": the simulated exchange; empty: unset).
    void launch(QProcess &p, const QString &dir, const QStringList &args = {},
                const QString &ports = "-")
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.remove("VEXAPBX_PORTS");
        if (!ports.isEmpty())
            env.insert("VEXAPBX_PORTS", ports == "-" ? sim.devicePath() : ports);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir);
        p.setProgram(exe);
        p.setArguments(args);
        p.start();
        ASSERT_TRUE(p.waitForStarted(5000));
    }

    // Searches the archive folder to any depth and returns the first *.CAP file met, subfolders
    // before a folder's own files. With no capture, or no archive folder yet, value(0) gives an
    // empty string, which readFile turns into empty content.
    QString capturePath() const
    {
        QDir archive(program.filePath("archive"));
        QStringList found;
        QDir::Filters f = QDir::Files;
        // A std::function rather than auto, because the lambda calls itself through the captured
        // name.
        std::function<void(const QDir &)> walk = [&](const QDir &d) {
            for (const QFileInfo &i : d.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
                walk(QDir(i.filePath()));
            for (const QFileInfo &i : d.entryInfoList(QStringList{"*.CAP"}, f))
                found << i.filePath();
        };
        walk(archive);
        return found.value(0);
    }
};

TEST_F(ProgramTest, SecondStartEndsAtOnceAndTheFirstKeepsRunning)
{
    QProcess first;
    launch(first, work.path());
    ASSERT_TRUE(
        waitFor([&] { return readFile(capturePath()).contains("PROGRAM TEST EXCHANGE"); }, 15000))
        << first.readAllStandardError().toStdString();

    // The desktop's start: no reason to act, so not a word.
    QTemporaryDir otherWork;
    QProcess second;
    launch(second, otherWork.path(), {}, "");
    ASSERT_TRUE(second.waitForFinished(5000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(second.readAllStandardError().isEmpty());
    // it opened nothing: no tables folder, no settings written
    EXPECT_TRUE(
        QDir(otherWork.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10000));
}

TEST_F(ProgramTest, ASecondStartGivenAPortHandsItToTheRunningConsole)
{
    QProcess first;
    launch(first, work.path());
    ASSERT_TRUE(
        waitFor([&] { return readFile(capturePath()).contains("PROGRAM TEST EXCHANGE"); }, 15000))
        << first.readAllStandardError().toStdString();

    // --port (a relative path is taken from the folder of the second start)
    // and VEXAPBX_PORTS are each a reason to reach the running console.
    const struct {
        const char *name;
        QStringList args;
        QString ports;
        QString offered;
    } cases[] = {
        {"PortOption", {"--port", "ttyTRAINING"}, "", work.filePath("ttyTRAINING")},
        {"Environment", {}, "/tmp/ttyA:/tmp/ttyB", "/tmp/ttyA"},
    };
    for (const auto &c : cases) {
        QProcess second;
        launch(second, work.path(), c.args, c.ports);
        ASSERT_TRUE(second.waitForFinished(10000)) << c.name;
        EXPECT_EQ(second.exitCode(), 0) << c.name;
        EXPECT_EQ(second.readAllStandardError(), "vexapbx: the port " + c.offered.toUtf8() +
                                                     " was handed to the console already running\n")
            << c.name;
    }
    EXPECT_EQ(first.state(), QProcess::Running);
    // The offer's question stands in the first console; the end of the
    // session still ends it cleanly.
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0);
}

TEST_F(ProgramTest, ASecondStartReachesAConsoleWhoseStartUpBoxStands)
{
    // Without cos.dat the first start's warning stands, and nobody answers it.
    ASSERT_TRUE(QFile::remove(work.filePath("cos.dat")));
    QProcess first;
    launch(first, work.path());
    const QString socket = runtime.filePath(QStringLiteral("vexapbx-%1.sock").arg(::getuid()));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(socket); }, 15000));
    QProcess second;
    launch(second, work.path(), {"--port", "/tmp/ttyWHILEBOX"});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10000));
}

TEST_F(ProgramTest, ASecondStartThatCannotReachTheConsoleSaysSo)
{
    // A console holds the lock but listens nowhere (one of an older build).
    QLockFile lock(runtime.filePath(QStringLiteral("vexapbx-%1.lock").arg(::getuid())));
    ASSERT_TRUE(lock.tryLock(0));
    QProcess second;
    launch(second, work.path(), {"--port", "/tmp/ttyPBX"});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardError().startsWith(
        "vexapbx: a console is already running and did not answer"));
}

class SignalTest : public ProgramTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(SignalTest, EndsTheSessionCleanly)
{
    QProcess p;
    launch(p, work.path());
    ASSERT_TRUE(
        waitFor([&] { return readFile(capturePath()).contains("PROGRAM TEST EXCHANGE"); }, 15000))
        << p.readAllStandardError().toStdString();
    // Word 5 is still 0 on disk while the program runs. The 1 found after the signal must then
    // come from the write at the end of the session.
    ASSERT_EQ(SettingsWords::fromBytes(readFile(work.filePath("Setings.ini"))).at(5), 0);

    ::kill(pid_t(p.processId()), GetParam());
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    const SettingsWords w = SettingsWords::fromBytes(readFile(work.filePath("Setings.ini")));
    EXPECT_EQ(w.at(5), 1); // capture was on
    EXPECT_EQ(w.at(1), 7);
    EXPECT_EQ(w.at(8), 60000);
    EXPECT_EQ(w.at(9), 1234);
    // the lock is released: a new start runs
    QProcess again;
    launch(again, work.path());
    // A timeout is the wanted result: still running after 1500 ms means the start was not turned
    // away as a second instance, which would have ended with status 0.
    EXPECT_FALSE(again.waitForFinished(1500));
    again.terminate();
    EXPECT_TRUE(again.waitForFinished(10000));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int> &info) {
                             // The suffix becomes part of the test's name, where only letters and
                             // digits are portable. The last branch takes whatever is neither
                             // SIGTERM nor SIGHUP, so a signal added to the list needs a branch of
                             // its own.
                             return std::string(info.param == SIGTERM  ? "SIGTERM"
                                                : info.param == SIGHUP ? "SIGHUP"
                                                                       : "SIGINT");
                         });

TEST_F(ProgramTest, TheEndOfTheSessionDuringAStartUpBoxSavesAndExitsCleanly)
{
    // Without cos.dat the start-up stops at a warning box.
    ASSERT_TRUE(QFile::remove(work.filePath("cos.dat")));
    // Keeps the words from SetUp and changes only the capture word, so the checks at the end can
    // tell a kept file from one written anew with defaults.
    SettingsWords before = SettingsWords::fromBytes(readFile(work.filePath("Setings.ini")));
    before.set(SettingsWords::Capture, 1);
    QFile ini(work.filePath("Setings.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(before.toBytes());
    ini.close();
    QProcess p;
    launch(p, work.path());
    // The tables folder comes just before the settings; the box follows them.
    ASSERT_TRUE(waitFor([&] { return QDir(work.filePath("Tables")).exists(); }, 15000));
    // The box can't be seen from outside the process, so a fixed pause gives the program time to
    // read the settings and open it. The state check that follows rules out a program that ended
    // by itself.
    QThread::msleep(1500);
    ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();

    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const SettingsWords w = SettingsWords::fromBytes(readFile(work.filePath("Setings.ini")));
    EXPECT_EQ(w.at(1), 7);
    EXPECT_EQ(w.at(9), 1234);
    EXPECT_EQ(w.at(8), 60000);
    EXPECT_EQ(w.at(5), 1); // the capture switch was never set: the word is kept
    // nothing was opened after the box: no capture file
    EXPECT_TRUE(capturePath().isEmpty());
}

// A console killed in the middle of a flood and started again the same
// day: the lines captured before the kill keep their times (a kill loses
// at most the last write's), and every line after the restart has its own
// time, none from before the restart: no time moved onto another line.
TEST_F(ProgramTest, KillDuringAFloodThenRestartKeepsEveryLineOnItsOwnTime)
{
    if (QTime::currentTime() > QTime(23, 58))
        GTEST_SKIP() << "too near midnight: the restart would open another day";
    PbxSim flood;
    ASSERT_TRUE(flood.start({"--flood", "6", "--bps", "2500000"}))
        << flood.errorText().toStdString();
    QProcess first;
    launch(first, work.path(), {}, flood.devicePath());
    ASSERT_TRUE(waitFor([&] { return readFile(capturePath()).size() > 1500000; }, 20000))
        << first.readAllStandardError().toStdString();
    ::kill(pid_t(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(5000));
    const qint32 killedAt = QTime::currentTime().msecsSinceStartOfDay();
    const QByteArray before = readFile(capturePath());
    const qint64 linesBefore = CountLineBreaks(before.constData(), before.size());
    ASSERT_TRUE(before.endsWith("\r\n"));
    ASSERT_FALSE(before.contains("FLOOD END")) << "the flood ended before the kill";

    QThread::msleep(50);
    const qint32 restartedAt = QTime::currentTime().msecsSinceStartOfDay();
    QProcess again;
    launch(again, work.path(), {}, flood.devicePath());
    ASSERT_TRUE(waitFor([&] { return readFile(capturePath()).contains("FLOOD END"); }, 30000))
        << again.readAllStandardError().toStdString();
    again.terminate();
    ASSERT_TRUE(again.waitForFinished(10000));

    const QByteArray capture = readFile(capturePath());
    const qint64 lines = CountLineBreaks(capture.constData(), capture.size());
    const LineTimesTable t = LineTimesTable::load(program.path(), QDate::currentDate(), lines + 1);
    EXPECT_LE(t.size(), lines);
    qint64 untimedBefore = 0;
    for (qint64 i = 0; i < linesBefore; ++i) {
        if (t.at(i) == LineTimes::None) {
            ++untimedBefore;
            continue;
        }
        ASSERT_LE(t.at(i), killedAt) << "line " << i;
    }
    EXPECT_LT(untimedBefore, 200) << "more than one write's lines lost their times";
    qint32 prev = restartedAt;
    for (qint64 i = linesBefore; i < lines; ++i) {
        ASSERT_NE(t.at(i), LineTimes::None) << "line " << i << " of " << lines;
        ASSERT_GE(t.at(i), prev) << "line " << i;
        prev = t.at(i);
    }
}

} // namespace
