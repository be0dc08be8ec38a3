// A console's capture side with the syslog forwarder and nothing else, as a
// process of its own that a test can kill: writes LINES lines to today's
// capture file under FOLDER as the receive path does (file first, then the
// forwarder), forwards them over RELP to 127.0.0.1:PORT, and ends with
// "done" once the collector has acknowledged everything.
//   syslog_driver FOLDER PORT LINES
#include "common/core/Clock.h"
#include "syslog/core/SyslogService.h"
#include "terminal/core/CaptureFiles.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: syslog_driver FOLDER PORT LINES\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    SystemClock clock;
    CaptureFiles files(folder, clock);
    files.switchOnForToday();
    SyslogService service(clock, folder);
    SyslogTiming t;
    t.retryMinMs = 100;
    t.retryMaxMs = 400;
    t.statusMs = 100;
    service.setTiming(t);
    // The month's log, on the error stream.
    QObject::connect(&service, &SyslogService::logLine, [](const QString &text) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    });
    SyslogSettings s;
    s.enabled = true;
    s.host = "127.0.0.1";
    s.port = QByteArray(argv[2]).toInt();
    s.exchange = "PBX-DRIVER";
    service.apply(s, {});

    const int lines = QByteArray(argv[3]).toInt();
    int written = 0;
    QTimer flood;
    QObject::connect(&flood, &QTimer::timeout, [&] {
        if (service.status().state == SyslogStatus::State::Off)
            return; // not started yet: a first start skips what is there
        QByteArray batch;
        QList<QByteArray> each;
        for (int i = 0; i < 200 && written < lines; ++i, ++written) {
            const QByteArray l = "KILL " + QByteArray::number(written + 1).rightJustified(7, '0') +
                                 " 12:00:00 CALL 2345 -> 0171 5555 TRUNK 12";
            batch += l + "\r\n";
            each << l;
        }
        files.writeCapture(batch);
        for (const QByteArray &l : each)
            service.lineCompleted(l, true);
        if (written == lines)
            flood.stop();
    });
    flood.start(2);
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, [&] {
        const SyslogStatus &st = service.status();
        if (written == lines && st.state == SyslogStatus::State::Open && st.behind == 0) {
            std::printf("done lines=%llu confirmed=%llu unconfirmed=%llu\n",
                        (unsigned long long)st.lines, (unsigned long long)st.resentConfirmed,
                        (unsigned long long)st.resentUnconfirmed);
            std::fflush(stdout);
            service.stop();
            app.quit();
        }
    });
    done.start(50);
    return app.exec();
}
