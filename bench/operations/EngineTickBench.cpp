// One engine tick while a command waits for its answer, with 100 and with
// 60000 lines on the terminal screen: the engine looks only at the lines
// since the command went out and at the screen's tail, so both cost the same.
//
//   build-x/bench/operations/operations_bench

#include "ScriptedDialogs.h"
#include "operations/core/OperationEngine.h"
#include "terminal/core/SenderGate.h"
#include "terminal/core/TerminalScreen.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace
{

struct OpenGate : SenderGate {
    bool loginInProgress() const override { return false; }
    bool loginIfDue() override { return true; }
    void setIdleMinutes(int) override {}
};

void Fill(TerminalScreen &screen, int lines)
{
    const QByteArray text = "   12  0345  2345  FREE   IDLE   00 00 00 00 00 00";
    for (int i = 1; i < lines; ++i) {
        screen.appendToCurrent(text);
        screen.newLine();
    }
}

// mode: 2 waits for a completion line (3 lines arrived, none completes),
// 3 waits for the question (the prompt test on the screen's tail).
void Tick(benchmark::State &state)
{
    const int lines = int(state.range(0));
    const quint8 mode = quint8(state.range(1));
    TerminalScreen screen;
    Fill(screen, lines);
    OpenGate gate;
    ScriptedDialogs dialogs;
    OperationEngine engine(screen, gate, dialogs,
                           {[](const QByteArray &) {},
                            {},
                            [] { return false; },
                            [] { return QStringLiteral("999999999"); }});
    engine.setAutomaticTicks(false);
    engine.startCommandList(mode, {"force ext nr 2345 oos.Telephone 2345"});
    engine.Timer1Timer(); // sends
    for (const char *l : {"force ext nr 2345 oos.", "", "NO ANSWER YET"}) {
        screen.appendToCurrent(l);
        screen.newLine();
    }
    for (auto _ : state)
        engine.Timer1Timer();
    if (!engine.jobRunning() || engine.EngineState != 1)
        state.SkipWithError("the job left its waiting state");
    state.counters["screen_lines"] = screen.lineCount();
}

} // namespace

BENCHMARK(Tick)->ArgsProduct({{100, 60000}, {2, 3}})->ArgNames({"lines", "mode"});

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
