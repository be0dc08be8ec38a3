// How fast the simulated exchange fills a pseudo-terminal: the ceiling for
// any console benchmark that reads pbxsim's flood. Each iteration starts
// pbxsim --flood, reads every byte from the slave until the end marker line
// and checks the byte count and the checksum.

#include "FloodSource.h"

#include <QCoreApplication>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace
{

// Measures a child process writing to a pseudo-terminal while this process reads the other end.
// The child prints the device name first, and reading starts once that is known. Bytes up to the
// announced size go into a running hash and the rest into the tail, which must equal an end line
// built from that hash. Starting the child, comparing and waiting for its exit are outside the
// timed part.
void FloodThroughput(benchmark::State &state)
{
    const double mib = double(state.range(0));
    const qint64 body = qint64(mib * 1024 * 1024);
    for (auto _ : state) {
        state.PauseTiming();
        QProcess sim;
        sim.start(PBXSIM_PATH,
                  {"--flood", QString::number(mib), "--flood-exit", "--exit-with-parent"});
        if (!sim.waitForReadyRead(5000)) {
            state.SkipWithError("pbxsim did not start");
            return;
        }
        const QByteArray device = sim.readLine().trimmed();
        const int fd = ::open(device.constData(), O_RDONLY | O_NOCTTY);
        state.ResumeTiming();

        QByteArray tail;
        qint64 total = 0;
        quint32 hash = 2166136261u;
        char buffer[65536];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            // Five seconds of silence end the reading; the tail then fails the comparison below.
            if (::poll(&p, 1, 5000) <= 0)
                break;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            // One read can hold the end of the body and the start of the marker. With 10 body
            // bytes left and 30 read, 10 are hashed and 20 go to the tail; after that the
            // remainder is negative and is clamped to 0.
            const qint64 bodyPart = qBound(qint64(0), body - total, qint64(n));
            hash = FloodSource::fnv1a(QByteArrayView(buffer, bodyPart), hash);
            total += n;
            if (total > body) {
                tail += QByteArrayView(buffer + bodyPart, n - bodyPart);
                if (tail.endsWith("\r\n"))
                    break;
            }
        }
        state.PauseTiming();
        ::close(fd);
        const QByteArray expected = "FLOOD END " + QByteArray::number(body) + " BYTES FNV1A " +
                                    QByteArray::number(hash, 16).toUpper().rightJustified(8, '0') +
                                    "\r\n";
        if (tail != expected)
            state.SkipWithError("bytes lost or changed");
        sim.waitForFinished(5000);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * body);
}
// Real time is needed because the bytes are produced in another process, whose work this one's CPU
// time does not show.
BENCHMARK(FloodThroughput)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
