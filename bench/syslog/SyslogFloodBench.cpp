// How fast the forwarder empties a backlog of capture files into a real
// collector, how much memory it takes meanwhile, and how many exchanges at
// 38400 baud one collector on this machine takes.
//   syslog_flood_bench [MIB [EXCHANGES]]
// Each exchange gets MIB MiB of flood lines in today's capture file and a
// checkpoint at its first line, and a forwarder of its own (as a console
// has); all forward over RELP to one rsyslog started by the bench.
#include "RsyslogCollector.h"

#include "common/core/Clock.h"
#include "syslog/core/CaptureQueue.h"
#include "syslog/core/SyslogService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>
#include <vector>

namespace
{

// Returns this process's resident memory in KiB, or -1 if no VmRSS line is found. rsyslog's own
// memory is not in it, since /proc/self covers the calling process alone.
long rssKiB()
{
    QFile f("/proc/self/status");
    f.open(QIODevice::ReadOnly);
    // The file is read whole because files under /proc report a size of zero. From "VmRSS:   5120
    // kB", mid(6) drops the label, trimmed() the padding, and the first word gives 5120.
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith("VmRSS:"))
            return l.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int mib = argc > 1 ? std::atoi(argv[1]) : 32;
    const int exchanges = argc > 2 ? std::atoi(argv[2]) : 1;
    QString why;
    if (!RsyslogCollector::available(&why)) {
        std::fprintf(stderr, "syslog_flood_bench: %s\n", qPrintable(why));
        return 1;
    }
    SystemClock clock;
    // Taken once, so that file name and checkpoint carry the same date even if midnight passes
    // while the files are written.
    const QDate today = clock.today();
    // Declared before the services so that it is destroyed after them: a QTemporaryDir deletes its
    // directory when it goes.
    std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    quint64 linesEach = 0;
    qint64 bytesEach = 0;
    for (int e = 0; e < exchanges; ++e) {
        dirs.push_back(std::make_unique<QTemporaryDir>());
        const QString path = CaptureQueue::fileOf(dirs.back()->path(), today);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        QByteArray block;
        quint64 n = 0;
        // Stops at the first whole line that reaches the target, so the file may exceed it by less
        // than one line. A line is 59 bytes while n has at most eight digits: 1 MiB gives 17773
        // lines, 1048607 bytes.
        while (block.size() < qsizetype(mib) * 1024 * 1024) {
            block += "12:00:" + QByteArray::number(n % 60).rightJustified(2, '0') + " CALL " +
                     QByteArray::number(2000 + n % 900) + " -> 0171 " +
                     QByteArray::number(n).rightJustified(8, '0') + " TRUNK 12 DUR 00:03:11\r\n";
            ++n;
        }
        f.write(block);
        linesEach = n;
        bytesEach = block.size();
        CheckpointFile cp;
        SyslogCheckpoint c;
        bool found = false;
        cp.open(SyslogForwarder::checkpointPath(dirs.back()->path()), &c, &found);
        // Sent and acknowledged both start at the top of today's file, so the whole file counts as
        // backlog. This must be stored before a service is created on the directory.
        c.acked = c.sent = CapturePosition{today, 0, 0};
        cp.store(c);
    }
    RsyslogCollector collector;
    if (!collector.start(&why)) {
        std::fprintf(stderr, "syslog_flood_bench: %s\n", qPrintable(why));
        return 1;
    }
    const long rssBefore = rssKiB();
    SyslogSettings s;
    s.enabled = true;
    s.host = "127.0.0.1";
    s.port = collector.relpPort();
    s.exchange = "PBX-BENCH";
    std::vector<std::unique_ptr<SyslogService>> services;
    QElapsedTimer t;
    // Started after the files are written and the collector is up, so the time covers creating the
    // services, connecting and forwarding, but no setup.
    t.start();
    for (int e = 0; e < exchanges; ++e) {
        services.push_back(std::make_unique<SyslogService>(clock, dirs[e]->path()));
        services.back()->apply(s, {});
    }
    long rssPeak = rssBefore;
    for (;;) {
        // main never calls exec(), so this call is what delivers Qt events on this thread while
        // the bench waits.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
        // The peak is sampled once per pass, so a shorter spike between two passes goes unseen.
        rssPeak = qMax(rssPeak, rssKiB());
        // Judged afresh on each pass: every service must be open and have reached its line count
        // in the same pass.
        bool all = true;
        for (auto &svc : services)
            all = all && svc->status().state == SyslogStatus::State::Open &&
                  svc->status().lines >= linesEach;
        if (all)
            break;
        if (t.elapsed() > 600000) {
            std::fprintf(stderr, "syslog_flood_bench: not done after 10 minutes\n");
            return 1;
        }
    }
    const double secs = t.elapsed() / 1000.0;
    const long rssAfter = rssKiB();
    for (auto &svc : services)
        svc->stop();
    collector.stop();
    const quint64 collected = quint64(collector.count());
    // 8N1 puts ten bits on the wire per byte, hence 3840 bytes per second.
    const double lineRate = 38400.0 / 10; // bytes per second of a 38400-baud line, 8N1
    // The exchanges run side by side, so this is the rate of one of them, and the total is this
    // times their number. With 4 exchanges at 384000 bytes/s, each runs at 100 x a line and the
    // collector takes 400.
    const double perExchange = double(bytesEach) / secs;
    std::printf("%d exchange(s), %d MiB each (%llu lines, %lld bytes): %.2f s\n", exchanges, mib,
                (unsigned long long)linesEach, (long long)bytesEach, secs);
    std::printf("per exchange: %.0f lines/s, %.0f bytes/s = %.1f x a 38400-baud line\n",
                double(linesEach) / secs, perExchange, perExchange / lineRate);
    std::printf("collector: %llu messages written, %.0f messages/s in all\n",
                (unsigned long long)collected, double(collected) / secs);
    std::printf("one collector takes %.0f exchanges at 38400 baud each (all lines at full speed)\n",
                perExchange * exchanges / lineRate);
    std::printf("console memory (RSS, KiB): before %ld, peak %ld, after %ld\n", rssBefore, rssPeak,
                rssAfter);
    // Success is judged by what the collector counted, not by the services' status: 2 exchanges of
    // 17773 lines need at least 35546 messages. A higher count passes too.
    return collected >= linesEach * quint64(exchanges) ? 0 : 1;
}
