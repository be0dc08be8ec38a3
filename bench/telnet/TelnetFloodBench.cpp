// A host that sends 100 MB of lines to the telnet window.
//
//   QT_QPA_PLATFORM=offscreen telnet_flood_bench [megabytes] [nolf]
//
// With nolf the host sends the same text without a single line feed.
//
// Prints, for the view model alone and for the whole window over a real
// loopback connection: the throughput, the event loop's worst delay while
// the flood runs (a 10 ms timer's lateness: how long the window could not
// answer the operator), the number of repaints, the lines kept and the
// process's peak memory.

#include "telnet/core/SessionView.h"
#include "telnet/core/TelnetSession.h"
#include "telnet/ui/SessionTextView.h"
#include "telnet/ui/TForm4.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace
{

QByteArray hostText(qsizetype bytes)
{
    QByteArray out;
    out.reserve(bytes + 128);
    for (int n = 0; out.size() < bytes; ++n)
        out += "CALL " + QByteArray::number(n).rightJustified(8, '0') +
               " 2345 -> 0044 20 7946 0000  00:03:12  TRK 17  RECORD OK\r\n";
    out.truncate(bytes);
    return out;
}

long statusKb(const char *field)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith(field))
            return l.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qsizetype megabytes = argc > 1 ? atol(argv[1]) : 100;
    // One megabyte of lines, sent over and over: the sender holds no more.
    // With "nolf" the host sends no line feeds at all.
    QByteArray block = hostText(1000 * 1000);
    if (argc > 2 && QByteArray(argv[2]) == "nolf")
        block.replace('\n', ' ');
    const long rssStart = statusKb("VmRSS:");
    auto viewBytes = [](const SessionView &v) {
        qsizetype n = 0;
        for (int i = 0; i < v.lineCount(); ++i)
            n += v.line(i).size();
        return (long long)(n / 1024);
    };

    // The view model alone, fed in socket-sized chunks.
    {
        SessionView v;
        v.appendBlock("caption");
        QElapsedTimer t;
        t.start();
        for (qsizetype m = 0; m < megabytes; ++m)
            for (qsizetype at = 0; at < block.size(); at += 4096)
                v.showReceived(block.mid(at, 4096));
        const double s = t.nsecsElapsed() / 1e9;
        std::printf("model: %lld MB in %.2f s = %.0f MB/s, %d lines kept (%lld kB, %llu "
                    "trimmed)\n",
                    (long long)megabytes, s, megabytes / s, v.lineCount(), viewBytes(v),
                    (unsigned long long)v.removedLines());
    }

    // The window over loopback: a host thread writes as fast as it can.
    const int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(lfd, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
    ::listen(lfd, 1);
    socklen_t len = sizeof sa;
    ::getsockname(lfd, reinterpret_cast<sockaddr *>(&sa), &len);
    std::thread hostThread([&] {
        const int fd = ::accept(lfd, nullptr, nullptr);
        for (qsizetype m = 0; m < megabytes; ++m) {
            qsizetype sent = 0;
            while (sent < block.size()) {
                const ssize_t n =
                    ::write(fd, block.constData() + sent, size_t(block.size() - sent));
                if (n <= 0)
                    break;
                sent += n;
            }
        }
        ::shutdown(fd, SHUT_WR);
        char buf[64];
        while (::read(fd, buf, sizeof buf) > 0) {
        }
        ::close(fd);
    });

    TForm4 form(nullptr);
    form.show();
    form.CBconn->addItem("Quick Connect");
    form.CBconn->setCurrentIndex(0);
    form.Ehost->setText("127.0.0.1");
    form.Eport->setText(QString::number(ntohs(sa.sin_port)));

    qint64 worstLateMs = 0;
    QElapsedTimer tick;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (tick.isValid())
            worstLateMs = std::max(worstLateMs, tick.elapsed() - 10);
        tick.start();
    });

    QElapsedTimer t;
    QObject::connect(form.WStn, &TelnetSession::sessionConnected, [&](int) {
        t.start();
        probe.start();
    });
    QObject::connect(form.WStn, &TelnetSession::sessionClosed, &app, [&] {
        const double s = t.nsecsElapsed() / 1e9;
        probe.stop();
        std::printf("window: %lld MB in %.2f s = %.0f MB/s over loopback\n", (long long)megabytes,
                    s, megabytes / s);
        std::printf("window: worst event-loop delay %lld ms; %llu repaints; %d lines kept "
                    "(%lld kB)\n",
                    (long long)worstLateMs, (unsigned long long)form.MemoTn->refreshCount(),
                    form.session().lineCount(), viewBytes(form.session()));
        app.quit();
    });
    form.BconnClick();
    app.exec();
    hostThread.join();
    ::close(lfd);
    std::printf("memory: RSS %ld kB at start, peak %ld kB\n", rssStart, statusKb("VmHWM:"));
    return 0;
}
