// pbxsim: a simulated VEXA exchange on a pseudo-terminal. See --help.

#include "Exchange.h"
#include "ExchangeMemory.h"
#include "FaultLines.h"
#include "FloodSource.h"
#include "PtyPort.h"
#include "SimOptions.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// Index 0 is the end the event loop watches, 1 the end the handler writes to. Global because a
// signal handler gets no context argument.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where Qt calls and most library calls are not allowed; write() is. The
// byte's value is irrelevant, as its arrival alone wakes the event loop.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(signalPipe[1], &c, 1);
}

// The flush matters when stdout is a pipe: it is then block-buffered, and a program waiting for
// the device path would not see it.
void printLine(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Installed it is vexapbx-sim: messages carry the name it was started by.
    const QByteArray program = QFile::encodeName(QFileInfo(app.arguments().value(0)).fileName());
    SimOptions options;
    QString message;
    int exitCode = 0;
    // Help and version arrive with exit code 0 and go to stdout, errors to stderr. Parser errors
    // already begin with the program name, so it is added only where it is lacking.
    if (!parseSimOptions(app.arguments(), &options, &message, &exitCode)) {
        if (exitCode != 0 && !message.startsWith(QString::fromLocal8Bit(program) + ':'))
            message.prepend(QString::fromLocal8Bit(program) + ": ");
        std::fputs(message.toLocal8Bit().constData(), exitCode == 0 ? stdout : stderr);
        return exitCode;
    }
    if (options.exitWithParent) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A parent that ended before the prctl call triggers no signal; the process then already
        // belongs to process 1, so it leaves here.
        if (::getppid() == 1)
            return 0;
    }

    // SIGTERM and SIGINT end the event loop, so the link is removed and the
    // pseudo-terminal closed in order.
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe);
    struct sigaction sa {
    };
    sa.sa_handler = onSignal;
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    // The byte is never read, since the first one already ends the loop.
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    ExchangeMemory memory;
    QString error;
    if (!options.cosFile.isEmpty() && !memory.loadCos(options.cosFile, &error)) {
        std::fprintf(stderr, "%s: %s\n", program.constData(), qPrintable(error));
        return 1;
    }
    for (const QString &file : options.dumpFiles) {
        // A negative result means failure; zero is accepted.
        if (memory.loadDump(file, &error) < 0) {
            std::fprintf(stderr, "%s: %s\n", program.constData(), qPrintable(error));
            return 1;
        }
    }

    QFile traceFile(options.traceFile);
    if (!options.traceFile.isEmpty()) {
        if (!traceFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
            std::fprintf(stderr, "%s: cannot open %s: %s\n", program.constData(), qPrintable(options.traceFile),
                         qPrintable(traceFile.errorString()));
            return 1;
        }
        // Set before the exchange is built from these options. The flush lets another process read
        // each command as it arrives.
        options.exchange.trace = [&traceFile](const QByteArray &line) {
            traceFile.write(line + "\n");
            traceFile.flush();
        };
    }
    Exchange exchange(memory, options.exchange);
    // The port keeps a reference to the exchange's queue, so it is declared after the exchange and
    // destroyed before it.
    PtyPort port(exchange.output());
    if (!port.open(&error)) {
        std::fprintf(stderr, "%s: %s\n", program.constData(), qPrintable(error));
        return 1;
    }
    // Must follow open(), which finds the device name the link points to.
    if (!options.link.isEmpty() && !port.createLink(options.link, &error)) {
        std::fprintf(stderr, "%s: %s\n", program.constData(), qPrintable(error));
        return 1;
    }
    port.setBytesPerSecond(options.bytesPerSecond);
    QObject::connect(&port, &PtyPort::received, [&](const QByteArray &bytes) {
        exchange.receive(bytes);
        port.kick();
    });

    std::unique_ptr<FloodSource> flood;
    const bool flooding = options.floodMiB > 0;
    if (flooding) {
        // Adding 0.5 rounds to the nearest byte: 0.1 MiB is 104857.6 bytes and becomes 104858.
        flood = std::make_unique<FloodSource>(qint64(options.floodMiB * 1024 * 1024 + 0.5));
        flood->setFaultEvery(options.floodFaultEvery);
        exchange.output().appendGenerator([&] { return flood->next(); });
    } else if (!options.noBanner) {
        exchange.sendBanner(options.banner);
    }
    // Left out during a flood, because discarding unread output would lose part of the counted
    // bytes.
    if (options.bannerOnOpen && !flooding) {
        QObject::connect(&port, &PtyPort::slaveOpened, [&] {
            port.discardUnread();
            exchange.sendBanner(options.banner);
            port.kick();
        });
    }

    // After the flood: report its marker; with --flood-exit, wait until a
    // console has read everything, because closing the master would throw
    // away what is still buffered.
    QTimer drainWatch;
    drainWatch.setInterval(50);
    bool floodReported = false;
    QObject::connect(&port, &PtyPort::outputDrained, [&] {
        // outputDrained comes whenever the output runs empty, also after ordinary answers, so the
        // flag keeps the marker to one report.
        if (!flood || !flood->finished() || floodReported)
            return;
        floodReported = true;
        printLine(flood->markerLine().trimmed());
        if (options.floodExit)
            drainWatch.start();
    });
    QObject::connect(&drainWatch, &QTimer::timeout, [&] {
        // An idle port only means the pseudo-terminal has accepted the bytes; the second test
        // waits until the slave side has read them. No signal reports that, hence the polling.
        if (port.outputIdle() && port.unreadBytes() == 0)
            app.quit();
    });

    // Fault reports at the given interval, queued behind whatever the
    // exchange has yet to print; each starts on a line of its own, after the
    // prompt or a half-typed command's echo.
    QTimer faultTimer;
    quint64 faultCount = 0;
    if (options.faultSeconds > 0) {
        faultTimer.setInterval(int(options.faultSeconds * 1000 + 0.5));
        QObject::connect(&faultTimer, &QTimer::timeout, [&] {
            const QByteArray line = FaultLine(faultCount++);
            // Appended to the same queue as the answers, so a report cannot split one already
            // queued.
            exchange.output().append("\r\n" + line + "\r\n");
            port.kick();
            printLine("FAULT " + line);
        });
        faultTimer.start();
    }

    // Printed before the first kick and before the event loop runs, so no flood or fault line can
    // precede it on stdout.
    printLine(port.devicePath().toLocal8Bit());
    // Starts the banner or flood queued above. A small flood can drain within this call, so the
    // outputDrained handler has to be connected by now.
    port.kick();
    return app.exec();
}
