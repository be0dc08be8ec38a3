/*
 * Runs the system's own telnet programs as peers for tests. The server peer lets socat listen on a
 * loopback port and start telnetd for each connection; the client peer runs telnet on a
 * pseudo-terminal, where a test types keys and reads the output. In both, start() first stops an
 * earlier run, and the destructor stops the last one.
 */
#include "TelnetPeers.h"

#include "LoopbackPort.h"
#include "PumpUntil.h"

#include <QDeadlineTimer>
#include <QStandardPaths>

#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

QString findProgram(const QString &name)
{
    QString path = QStandardPaths::findExecutable(name);
    // Servers are often installed in the sbin folders, which an ordinary user's PATH may lack.
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin", "/usr/local/sbin"});
    return path;
}

} // namespace

QString MissingTelnetPeers()
{
    QStringList missing;
    for (const QString &p : {"telnet", "telnetd", "socat"})
        if (findProgram(p).isEmpty())
            missing << p;
    if (missing.isEmpty())
        return {};
    return "not installed: " + missing.join(", ") + " (scripts/setup installs them)";
}

TelnetServerPeer::~TelnetServerPeer()
{
    stop();
}

bool TelnetServerPeer::start(const QString &program)
{
    stop();
    error_.clear();
    const QString telnetd = findProgram("telnetd"), socat = findProgram("socat");
    if (telnetd.isEmpty() || socat.isEmpty()) {
        error_ = MissingTelnetPeers();
        return false;
    }
    // Another test may take the free port first: try again on a new one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = FreeLoopbackPort();
        socat_.setProgram(socat);
        // nofork: telnetd gets the connection itself, as from inetd.
        socat_.setArguments({"-d", "-d",
                             QString("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork").arg(port_),
                             QString("EXEC:%1 -h -E %2,nofork").arg(telnetd, program)});
        // Runs in the child between fork and exec, so it is limited to plain system calls.
        socat_.setChildProcessModifier([] {
            // Its own group, so stop() ends the servers it started too; and
            // an end with the test, however the test ends.
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        });
        socat_.start();
        QByteArray log;
        QDeadlineTimer deadline(5000);
        // The doubled -d makes socat report when it listens. The log is gathered over all reads,
        // since the phrase may arrive in pieces.
        while (!log.contains("listening on") && socat_.state() != QProcess::NotRunning &&
               !deadline.hasExpired()) {
            socat_.waitForReadyRead(100);
            log += socat_.readAllStandardError();
        }
        if (log.contains("listening on"))
            return true;
        error_ = "socat did not listen: " + QString::fromLocal8Bit(log);
        stop();
    }
    return false;
}

// The child made itself a group leader, so its process id is also the group's id, and a negative
// id signals the whole group: socat and the servers it forked.
void TelnetServerPeer::stop()
{
    if (socat_.state() == QProcess::NotRunning)
        return;
    const pid_t group = pid_t(socat_.processId());
    if (group > 0)
        ::kill(-group, SIGTERM);
    if (!socat_.waitForFinished(3000)) {
        ::kill(-group, SIGKILL);
        socat_.waitForFinished(3000);
    }
}

TelnetClientPeer::~TelnetClientPeer()
{
    stop();
}

bool TelnetClientPeer::start(const QStringList &arguments)
{
    stop();
    screen_.clear();
    const QByteArray telnet = findProgram("telnet").toLocal8Bit();
    if (telnet.isEmpty()) {
        error_ = MissingTelnetPeers();
        return false;
    }
    // Everything exec needs is made before the fork.
    QList<QByteArray> args{telnet};
    for (const QString &a : arguments)
        args << a.toLocal8Bit();
    // The pointers lead into the arrays in args, which must therefore stay unchanged until exec.
    // The list ends with a null pointer, as execv requires.
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    // The child gets the slave side as its terminal; the parent keeps the master side, which
    // carries keys in and screen output back.
    const pid_t pid = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid < 0) {
        error_ = "forkpty failed";
        return false;
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent ended before the death signal was set, that signal would never come; a
        // changed parent id reveals this.
        if (::getppid() != parent)
            ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    pid_ = pid;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    return true;
}

void TelnetClientPeer::stop()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        // Once reaped, the id may go to another process, so it is forgotten and a second stop()
        // does nothing.
        pid_ = -1;
    }
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
}

void TelnetClientPeer::type(const QByteArray &keys)
{
    if (master_ >= 0 && ::write(master_, keys.constData(), size_t(keys.size())) < 0)
        error_ = "cannot type into the client";
}

// Returns everything received since start(), control sequences included. The master does not
// block, so the loop ends as soon as nothing more is waiting.
QByteArray TelnetClientPeer::screen()
{
    char buf[4096];
    ssize_t n;
    while (master_ >= 0 && (n = ::read(master_, buf, sizeof buf)) > 0)
        screen_.append(buf, n);
    return screen_;
}

bool TelnetClientPeer::waitForScreen(const QByteArray &text, int ms)
{
    // Searches the whole output so far, so text that came before the call also satisfies it.
    return PumpUntil([&] { return screen().contains(text); }, ms);
}
