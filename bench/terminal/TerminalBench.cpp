// Receive path and terminal screen figures.
//
//   terminal_bench --benchmark_filter=ReceivePath   throughput with capture on/off, flush per chunk/burst
//   terminal_bench --benchmark_filter=Screen        append/trim at 1000 and 60000 lines
//   terminal_bench --benchmark_filter=Memory        a full 60000-line screen

#include "terminal/core/ReceivePath.h"

#include "common/core/Clock.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <unistd.h>

namespace
{

// What the maintenance port prints in a busy hour: echoed commands, answer
// lines, memory dump lines and call records, CR LF terminated.
QByteArray exchangeText(qsizetype bytes)
{
    QByteArray out;
    out.reserve(bytes + 200);
    int n = 0;
    while (out.size() < bytes) {
        switch (n % 8) {
        case 0:
            out += "force ext nr " + QByteArray::number(2000 + n % 7000) + " oos.\r\n";
            break;
        case 1:
            out += "EXT " + QByteArray::number(2000 + n % 7000) + " OUT OF SERVICE  E0\r\n";
            break;
        case 2:
        case 3:
        case 4: {
            QByteArray dump = " " + QByteArray::number(0x2200 + n * 16, 16).toUpper() + "  ";
            for (int b = 0; b < 16; ++b)
                dump += QByteArray::number((n + b) & 0xff, 16).rightJustified(2, '0') + "  ";
            out += dump + "\r\n";
            break;
        }
        case 5:
            out += "**RC 0000  E0\r\n";
            break;
        default:
            out += "CALL " + QByteArray::number(n).rightJustified(8, '0') +
                   " 2345 -> 0044 20 7946 0000  00:03:12  TRK 17  RECORD OK\r\n";
            break;
        }
        ++n;
    }
    return out;
}

QList<QByteArray> chunks(const QByteArray &text)
{
    QList<QByteArray> out;
    for (qsizetype at = 0; at < text.size(); at += 12)
        out << text.mid(at, 12);
    return out;
}

void fillScreen(TerminalScreen &screen, int lines, const QByteArray &text)
{
    while (screen.lineCount() < lines) {
        screen.appendToCurrent(text);
        screen.newLine();
    }
}

long residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE *f = fopen("/proc/self/statm", "r")) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

void BM_ReceivePath(benchmark::State &state)
{
    QTemporaryDir dir;
    SystemClock clock;
    TerminalScreen screen;
    CaptureFiles files(dir.path(), clock);
    if (state.range(0) == 1 && !files.switchOnForToday().isEmpty()) {
        state.SkipWithError("capture file");
        return;
    }
    ReceivePath path(screen, &files);
    path.setLineLimit(60000);
    path.operationRunning = [] { return false; };
    // Second argument: flush per chunk (0), or once per 4 KiB read burst (1),
    // as the console does.
    const bool perBurst = state.range(1) == 1;
    path.setFlushAtBurstEnd(perBurst);
    constexpr int ChunksPerBurst = 4096 / 12;
    fillScreen(screen, 60000, QByteArray(72, 'x'));
    const QByteArray text = exchangeText(4 << 20);
    const QList<QByteArray> input = chunks(text);
    // With 12-byte chunks nearly every completed line is a write of its own.
    state.counters["lines_per_iteration"] = double(text.count('\n'));
    qsizetype bytes = 0;
    for (auto _ : state) {
        int inBurst = 0;
        for (const QByteArray &c : input) {
            path.SerialPortNG1RxClusterEvent(c);
            if (perBurst && ++inBurst == ChunksPerBurst) {
                path.endOfBurst();
                inBurst = 0;
            }
        }
        path.endOfBurst();
        bytes += 4 << 20;
        // Keep the temporary file from filling the disk on long runs.
        if (files.captureOpen() && QFileInfo(files.capturePath()).size() > (256 << 20)) {
            state.PauseTiming();
            QFile(files.capturePath()).resize(0);
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(bytes);
    state.counters["screen_lines"] = screen.lineCount();
}
// Arguments: capture switch off (0) or on (1); flush per chunk (0) or per
// read burst (1).
BENCHMARK(BM_ReceivePath)
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// One 80-character line appended; every twentieth line the head loses 20,
// as the receive path trims.
void BM_ScreenAppendLineAndTrim(benchmark::State &state)
{
    TerminalScreen screen;
    const QByteArray text(80, 'y');
    fillScreen(screen, int(state.range(0)), text);
    int sinceTrim = 0;
    for (auto _ : state) {
        screen.appendToCurrent(text);
        screen.newLine();
        if (++sinceTrim == 20) {
            screen.removeFirst(20);
            sinceTrim = 0;
        }
    }
    state.counters["lines"] = screen.lineCount();
}
BENCHMARK(BM_ScreenAppendLineAndTrim)->Arg(1000)->Arg(60000);

// Removing 20 lines from the head, timed alone (the 20 lines put back so the
// size stays are not counted).
void BM_ScreenTrim20(benchmark::State &state)
{
    TerminalScreen screen;
    const QByteArray text(80, 'z');
    fillScreen(screen, int(state.range(0)), text);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        screen.removeFirst(20);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        for (int i = 0; i < 20; ++i) {
            screen.appendToCurrent(text);
            screen.newLine();
        }
    }
    state.counters["lines"] = screen.lineCount();
}
BENCHMARK(BM_ScreenTrim20)->Arg(1000)->Arg(60000)->UseManualTime();

// A full screen of 60000 lines of 80 characters, built through the receive
// path as the exchange would fill it.
void BM_ScreenMemory(benchmark::State &state)
{
    for (auto _ : state) {
        QByteArray line(78, 'm');
        line += "\r\n";
        const QByteArray all = line.repeated(60000);
        const long before = residentBytes();
        TerminalScreen screen;
        ReceivePath path(screen, nullptr);
        path.setLineLimit(60000);
        for (qsizetype at = 0; at < all.size(); at += 12)
            path.SerialPortNG1RxClusterEvent(QByteArray::fromRawData(
                all.constData() + at, std::min<qsizetype>(12, all.size() - at)));
        const long after = residentBytes();
        state.counters["screen_lines"] = screen.lineCount();
        state.counters["screen_rss_bytes"] = double(after - before);
        state.counters["process_rss_bytes"] = double(after);
    }
}
BENCHMARK(BM_ScreenMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
