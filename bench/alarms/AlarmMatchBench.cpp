// The alarm watch's share of the receive path: the lines of the simulated
// exchange's flood (a fault report every 1000 lines) through the receive
// path with no watcher, with the 20 rules of Alarms20.ini, and with a rule
// that matches nearly every line.
//   alarm_match_bench --benchmark_filter=Flood
#include "alarms/core/AlarmWatch.h"
#include "terminal/core/ReceivePath.h"

#include "FloodSource.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace
{

// Times the alarm rules over the same generated bytes in two ways: inside the receive path, where
// each completed line reaches the watch through a callback, and as bare matcher calls on lines
// split beforehand. The bytes are built once, on the first call, and shared by both benchmarks
// before their timed loops start.
QByteArray flood()
{
    static QByteArray bytes = [] {
        FloodSource f(8 * 1024 * 1024);
        f.setFaultEvery(1000);
        QByteArray all;
        for (QByteArray b = f.next(); !b.isEmpty(); b = f.next())
            all += b;
        return all;
    }();
    return bytes;
}

// Arg 0: no watcher; 1: the 20 rules; 2: one rule that matches nearly every
// line ("EXT" of the call records), with the day's record written and the
// screen's head trimmed, as in the console.
void BM_FloodThroughReceivePath(benchmark::State &state)
{
    const bool rules = state.range(0) != 0;
    const QByteArray bytes = flood();
    ManualClock clock;
    AlarmWatch watch(clock);
    QTemporaryDir program;
    if (state.range(0) == 1)
        watch.setRules(LoadAlarmsIni(QStringLiteral(VEXA_BENCH_DIR "/Alarms20.ini")).rules);
    if (state.range(0) == 2) {
        watch.setRules({AlarmRule{"EXT", false, true, AlarmSeverity::Warning, false}});
        watch.setProgramFolder(program.path());
    }
    qint64 alarms = 0;
    for (auto _ : state) {
        TerminalScreen screen;
        ReceivePath rx(screen, nullptr);
        rx.setLineLimit(60000);
        watch.screenBase = [&screen] { return screen.removedLines(); };
        if (rules)
            rx.lineCompleted = [&](const QByteArray &line, quint64 n) {
                watch.lineCompleted(line, n);
            };
        for (qsizetype i = 0; i < bytes.size(); i += 12)
            rx.SerialPortNG1RxClusterEvent(QByteArray::fromRawData(
                bytes.constData() + i, std::min<qsizetype>(12, bytes.size() - i)));
        alarms = watch.unacknowledged();
        watch.acknowledgeAll();
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["alarms"] = double(alarms);
}
BENCHMARK(BM_FloodThroughReceivePath)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_MatchLines(benchmark::State &state)
{
    const QList<QByteArray> lines = flood().split('\n');
    AlarmMatcher m(LoadAlarmsIni(QStringLiteral(VEXA_BENCH_DIR "/Alarms20.ini")).rules);
    for (auto _ : state)
        for (const QByteArray &l : lines)
            benchmark::DoNotOptimize(m.match(l));
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_MatchLines)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
