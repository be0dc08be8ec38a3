#include "PtyPort.h"

#include "OutputQueue.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace
{
constexpr qsizetype WriteChunk = 16 * 1024;
constexpr int PaceIntervalMs = 10;
} // namespace

PtyPort::PtyPort(OutputQueue &output, QObject *parent) : QObject(parent), m_output(output)
{
    m_paceTimer.setInterval(PaceIntervalMs);
    connect(&m_paceTimer, &QTimer::timeout, this, &PtyPort::paceTick);
}

PtyPort::~PtyPort()
{
    // The link may have been replaced since and point to another device; then it is left in place.
    if (!m_link.isEmpty() && QFileInfo(m_link).symLinkTarget() == m_device)
        QFile::remove(m_link);
    for (int fd : {m_inotify, m_slave, m_master})
        if (fd >= 0)
            ::close(fd);
}

bool PtyPort::open(QString *error)
{
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        *error = QString("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    m_device = QString::fromLocal8Bit(name);

    // Raw mode turns off the terminal's own echo, line buffering and CR LF translation, so bytes
    // pass unchanged in both directions.
    termios t{};
    ::tcgetattr(m_slave, &t);
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, B9600);
    ::cfsetospeed(&t, B9600);
    ::tcsetattr(m_slave, TCSANOW, &t);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);

    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PtyPort::readMaster);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    // The master is writable most of the time, so an enabled notifier would fire constantly with
    // nothing to send.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PtyPort::writeMaster);

    // Opens of the slave device by a console: our own descriptor is already
    // open, so every event here is somebody else.
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Without a watch the port still works, but slaveOpened() is not emitted and exclusive mode is
    // not cleared.
    if (m_inotify >= 0 && ::inotify_add_watch(m_inotify, name, IN_OPEN | IN_CLOSE) >= 0) {
        m_openNotifier = new QSocketNotifier(m_inotify, QSocketNotifier::Read, this);
        connect(m_openNotifier, &QSocketNotifier::activated, this, &PtyPort::readOpens);
    }
    return true;
}

bool PtyPort::createLink(const QString &path, QString *error)
{
    const QFileInfo existing(path);
    const QByteArray name = QFile::encodeName(path);
    auto failed = [&](const char *what) {
        const int e = errno;
        *error = QStringLiteral("cannot %1 the link %2: %3")
                     .arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(e)));
        // In a folder every user may write, a link that cannot be removed
        // is another user's: a console would talk to whatever it leads to.
        if (e == EPERM || e == EACCES || e == EEXIST)
            *error += QStringLiteral(" (it may be another user's; use a path in a folder only "
                                     "you can write)");
        return false;
    };
    if (existing.isSymLink()) {
        if (::unlink(name.constData()) != 0)
            return failed("replace");
    } else if (existing.exists()) {
        *error = path + " exists and is not a symbolic link; not replaced";
        return false;
    }
    if (::symlink(QFile::encodeName(m_device).constData(), name.constData()) != 0)
        return failed("create");
    m_link = path;
    return true;
}

void PtyPort::setBytesPerSecond(int bps)
{
    // 0 means no pacing: writeMaster() then sends as fast as the pty accepts.
    m_bps = qMax(0, bps);
}

void PtyPort::kick()
{
    if (m_master < 0)
        return;
    if (m_bps > 0) {
        // A timer already running is left alone, as a restart would reset the credit and the
        // clock.
        if (!m_paceTimer.isActive() && (!m_output.isEmpty() || !m_pending.isEmpty())) {
            m_credit = 1; // the first byte goes at once
            m_paceClock.start();
            m_paceTimer.start();
            paceTick();
        }
        return;
    }
    writeMaster();
}

void PtyPort::paceTick()
{
    // Fractions carry over between ticks: at 960 bytes per second, 10 ms earn 9.6 bytes, of which
    // 9 may go now and 0.6 remains.
    m_credit += double(m_bps) * double(m_paceClock.restart()) / 1000.0;
    // At most a tenth of a second's worth at once: the line has no memory of
    // time it spent idle.
    m_credit = qMin(m_credit, qMax(1.0, m_bps / 10.0));
    const qsizetype allowed = qsizetype(m_credit);
    // Bytes left from an earlier write count against the allowance, so only the difference is
    // taken from the queue.
    if (allowed > m_pending.size())
        m_pending += m_output.take(allowed - m_pending.size());
    const qsizetype n = qMin(allowed, m_pending.size());
    if (n > 0) {
        const ssize_t written = ::write(m_master, m_pending.constData(), size_t(n));
        // Only bytes really written leave m_pending and cost credit; after a failed write the next
        // tick tries again.
        if (written > 0) {
            m_pending.remove(0, written);
            m_credit -= double(written);
        }
    }
    if (m_pending.isEmpty() && m_output.isEmpty()) {
        m_paceTimer.stop();
        emit outputDrained();
    }
}

void PtyPort::writeMaster()
{
    for (;;) {
        if (m_pending.isEmpty())
            m_pending = m_output.take(WriteChunk);
        if (m_pending.isEmpty())
            break;
        const ssize_t written = ::write(m_master, m_pending.constData(), size_t(m_pending.size()));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            break; // EAGAIN: the pty is full; the write notifier resumes
        }
        m_pending.remove(0, written);
        // A partial write means the pty is full, so the rest waits for the write notifier.
        if (!m_pending.isEmpty())
            break;
    }
    updateWriteNotifier();
    if (m_pending.isEmpty() && m_output.isEmpty())
        emit outputDrained();
}

void PtyPort::updateWriteNotifier()
{
    // With pacing on, the timer does the writing; the notifier would get round the rate.
    m_writeNotifier->setEnabled(m_bps == 0 && (!m_pending.isEmpty() || !m_output.isEmpty()));
}

void PtyPort::readMaster()
{
    char buffer[4096];
    // One read per signal is enough, since the notifier fires again while data remains.
    const ssize_t n = ::read(m_master, buffer, sizeof buffer);
    if (n > 0)
        emit received(QByteArray(buffer, n));
    // n <= 0: EAGAIN or EIO; with our own slave descriptor open the line
    // cannot hang up, so there is nothing to recover.
}

void PtyPort::readOpens()
{
    alignas(inotify_event) char buffer[1024];
    bool opened = false;
    ssize_t n;
    // Reads until the non-blocking descriptor is empty; several opens found in one go give a
    // single slaveOpened().
    while ((n = ::read(m_inotify, buffer, sizeof buffer)) > 0) {
        for (ssize_t off = 0; off < n;) {
            const auto *e = reinterpret_cast<const inotify_event *>(buffer + off);
            if (e->mask & IN_OPEN)
                opened = true;
            // A console may have made the line exclusive (serial ports do)
            // and died without undoing it; the next console must get in.
            if (e->mask & IN_CLOSE)
                ::ioctl(m_slave, TIOCNXCL);
            // Events vary in length: a name of len bytes may follow the fixed part.
            off += ssize_t(sizeof(inotify_event) + e->len);
        }
    }
    if (opened)
        emit slaveOpened();
}

void PtyPort::discardUnread()
{
    // The slave's input queue holds what was sent but not yet read by the console. Bytes in
    // m_pending and the queue are not affected.
    if (m_slave >= 0)
        ::tcflush(m_slave, TCIFLUSH);
}

int PtyPort::unreadBytes() const
{
    int n = 0;
    if (m_slave >= 0 && ::ioctl(m_slave, FIONREAD, &n) != 0)
        n = 0;
    return n;
}

bool PtyPort::outputIdle() const
{
    // Idle means everything was handed to the pty; the console may still have bytes to read, which
    // unreadBytes() counts.
    return m_pending.isEmpty() && m_output.isEmpty();
}
