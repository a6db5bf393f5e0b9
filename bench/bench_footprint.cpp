// The program as it runs for a day: its whole footprint (itself and the web
// engine's helper processes) over 200 report cycles, the processor time an
// idle countdown takes, and how soon the window shows after start.

#include "benchkit.h"
#include "windowdriver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>

namespace {

constexpr int kCycles = 200;
constexpr int kCyclesPerResultChange = 5;
constexpr int kCompetitors = 200;
constexpr int kSeed = 3;
constexpr int kCycleTimeoutMs = 60000;
// Footprint is read after these cycles, once the helper processes settle.
constexpr int kMeasuredCycles[] = {1, 10, 50, 100, 200};
constexpr int kSettleMs = 1000;

constexpr int kIdleMeasureMs = 20000;
constexpr int kWindowStarts = 5;

void RunEventLoopFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void Fail(benchmark::State &state, const char *what)
{
    state.SkipWithError(
        qPrintable(QLatin1String(what) + QLatin1String(": ") + QuietWarnings::last()));
}

// A small event whose results grow every few cycles, as during a race; each
// change prints, the cycles between find nothing new.
void BM_FootprintOver200Cycles(benchmark::State &state)
{
    EventFolder event;
    event.makeCurrent();
    WindowDriver driver(BenchQueue(), false);
    driver.window().show();
    std::map<int, Footprint> measured;
    QElapsedTimer elapsed;
    for (auto _ : state) {
        elapsed.start();
        for (int cycle = 1; cycle <= kCycles; ++cycle) {
            if ((cycle - 1) % kCyclesPerResultChange == 0) {
                const double finished = 0.5 + 0.5 * cycle / kCycles;
                if (!event.write(kCompetitors, kSeed, finished))
                    return Fail(state, "event generator");
            }
            if (!driver.printNow(kCycleTimeoutMs))
                return Fail(state, "a cycle did not end");
            if (std::find(std::begin(kMeasuredCycles), std::end(kMeasuredCycles), cycle) !=
                std::end(kMeasuredCycles)) {
                RunEventLoopFor(kSettleMs);
                measured[cycle] = ProcessTreeFootprint();
            }
        }
        state.SetIterationTime(double(elapsed.nsecsElapsed()) * 1e-9);
    }
    for (const auto &[cycle, footprint] : measured) {
        state.counters["rss_MiB_" + std::to_string(cycle)] = footprint.rssMiB;
        state.counters["pss_MiB_" + std::to_string(cycle)] = footprint.pssMiB;
    }
    state.counters["processes"] = measured[kCycles].processes;
}

// After a print, so the helper processes are as they are between prints.
void BM_IdleCountdown(benchmark::State &state)
{
    EventFolder event;
    if (!event.write(kCompetitors, kSeed, 1.0))
        return Fail(state, "event generator");
    event.makeCurrent();
    WindowDriver driver(BenchQueue(), false);
    driver.window().show();
    if (!driver.printNow(kCycleTimeoutMs))
        return Fail(state, "print");
    driver.start();
    RunEventLoopFor(kSettleMs);
    double cpuSeconds = 0;
    int secondsCounted = 0;
    for (auto _ : state) {
        const int shownBefore = driver.secondsShown();
        const double cpuBefore = ProcessTreeCpuSeconds();
        QElapsedTimer elapsed;
        elapsed.start();
        RunEventLoopFor(kIdleMeasureMs);
        cpuSeconds = ProcessTreeCpuSeconds() - cpuBefore;
        state.SetIterationTime(double(elapsed.nsecsElapsed()) * 1e-9);
        secondsCounted = shownBefore - driver.secondsShown();
    }
    state.counters["cpu_percent_of_core"] = 100.0 * cpuSeconds / (kIdleMeasureMs / 1000.0);
    // Shows that the countdown was running all along.
    state.counters["seconds_counted_down"] = secondsCounted;
}

// From starting the program to its window's first expose, in a process of its
// own each time; the probe reports the moment on the same clock.
void BM_WindowShown(benchmark::State &state)
{
    for (auto _ : state) {
        QProcess probe;
        const qint64 startNs = MonotonicNanoseconds();
        probe.start(QStringLiteral(VESK_STARTUP_PROBE), {});
        if (!probe.waitForFinished(kCycleTimeoutMs) || probe.exitCode() != 0)
            return Fail(state, "startup probe");
        const qint64 shownNs = probe.readAllStandardOutput().trimmed().toLongLong();
        state.SetIterationTime(double(shownNs - startNs) * 1e-9);
    }
}

BENCHMARK(BM_FootprintOver200Cycles)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleCountdown)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowShown)
    ->UseManualTime()
    ->Iterations(kWindowStarts)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The web engine shares its GL contexts with the GUI.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const QuietWarnings quiet;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
