// A 3072-byte T6251 read: the tick that finds the dump's end line, checks
// the block, writes the table file and decodes sub-table 0 into the view,
// then the view's first paint. With 100 and with 60000 lines on the screen:
// the reader looks only at the lines since the command went out, so both
// cost the same.
//
//   QT_QPA_PLATFORM=offscreen build/bench/tables/tables_bench

#include "ScriptedDialogs.h"
#include "TablesFixture.h"
#include "operations/core/OperationEngine.h"
#include "tables/core/TableReader.h"
#include "tables/ui/PanelT6251.h"
#include "terminal/core/SenderGate.h"
#include "terminal/core/TerminalScreen.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace
{

struct OpenGate : SenderGate {
    bool loginInProgress() const override { return false; }
    bool loginIfDue() override { return true; }
    void setIdleMinutes(int) override {}
};

QByteArray DumpLine(quint16 address, const QByteArray &sixteen)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray line(69, ' ');
    for (int i = 0; i < 4; ++i)
        line[1 + i] = hex[(address >> (12 - 4 * i)) & 0xF];
    for (int i = 0; i < 16; ++i) {
        line[7 + 4 * i] = hex[quint8(sixteen[i]) >> 4];
        line[8 + 4 * i] = hex[quint8(sixteen[i]) & 0xF];
    }
    return line;
}

void Append(TerminalScreen &screen, const QByteArray &line)
{
    screen.appendToCurrent(line);
    screen.newLine();
}

void ReadT6251(benchmark::State &state)
{
    const int lines = int(state.range(0));
    QTemporaryDir work;
    TerminalScreen screen;
    for (int i = 1; i < lines; ++i)
        Append(screen, "   12  0345  2345  FREE   IDLE   00 00 00 00 00 00");
    OpenGate gate;
    ScriptedDialogs dialogs;
    OperationEngine engine(
        screen, gate, dialogs,
        {[](const QByteArray &) {}, {}, [] { return false; }, [] { return QStringLiteral("20"); }});
    engine.setAutomaticTicks(false);
    TableReader reader(engine, dialogs, work.path(), {});
    PanelT6251 panel(work.path());
    panel.resize(560, 560);
    QObject::connect(&reader, &TableReader::tableLoaded,
                     [&panel](int, const QByteArray &b) { panel.TableT6251(b); });
    const QByteArray bytes = TablesFixture::Bytes(0);
    QList<QByteArray> dump;
    for (int k = 0; k < 192; ++k)
        dump << DumpLine(quint16(0xBB2A + 16 * k), bytes.mid(16 * k, 16));

    for (auto _ : state) {
        state.PauseTiming();
        reader.ButtonTabStartClick(0);
        engine.Timer1Timer(); // sends the command
        Append(screen, "");
        for (const QByteArray &l : dump)
            Append(screen, l);
        Append(screen, "**RC 0001 E0");
        state.ResumeTiming();

        engine.Timer1Timer(); // end line found, block checked, file written, view decoded
        benchmark::DoNotOptimize(panel.grab());

        state.PauseTiming();
        engine.Timer1Timer(); // the log line
        engine.Timer1Timer(); // the job ends
        state.ResumeTiming();
    }
    if (!dialogs.shown.isEmpty() || engine.jobRunning())
        state.SkipWithError("the read did not complete");
    state.counters["screen_lines"] = screen.lineCount();
}

} // namespace

BENCHMARK(ReadT6251)->Arg(100)->Arg(60000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
