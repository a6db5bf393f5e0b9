// The program as it runs for a day: its whole footprint (itself and any
// process it starts) over 200 report cycles, the processor time an
// idle countdown takes, and how soon the window shows after start.
//
// The footprint run reads the process tree every 10 cycles, per kind of
// process, and fits its growth past the warm-up. Two variables serve a longer
// look: VESK_FOOTPRINT_CYCLES sets the number of cycles, and
// VESK_FOOTPRINT_TRACE names a file that takes every reading as a CSV line.

#include "benchkit.h"
#include "printcycle.h"
#include "windowdriver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace {

constexpr int Cycles = 200;
constexpr int CyclesPerResultChange = 5;
constexpr int Competitors = 200;
constexpr int Seed = 3;
constexpr int CycleTimeoutMs = 60000;
// The footprint is read after the first cycle and every tenth, once the
// helper processes settle.
constexpr int SampleEvery = 10;
constexpr int SettleMs = 1000;
// The cycles that fill the program's caches (fonts, the print system's
// answers); growth is judged on the cycles after them.
constexpr int WarmUpCycles = 50;
// The readings named in the results; the last cycle's is always there too.
constexpr int ReportedCycles[] = {1, 10, 50, 100};

constexpr int IdleMeasureMs = 20000;
constexpr int WindowStarts = 5;

void runEventLoopFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void fail(benchmark::State &state, const char *what)
{
    state.SkipWithError(qPrintable(QLatin1String(what) + QLatin1String(": ") + lastWarning()));
}

struct Reading
{
    int cycle = 0;
    Footprint footprint;
    HeapUse heap;
    int windowObjects = 0;
};

// Least-squares slope of `valueMiB` over the readings from `firstCycle` on,
// in KiB per cycle.
double kibPerCycle(const std::vector<Reading> &readings, int firstCycle,
                   const std::function<double(const Reading &)> &valueMiB)
{
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Reading &reading : readings) {
        if (reading.cycle < firstCycle)
            continue;
        const double x = reading.cycle;
        const double y = valueMiB(reading) * 1024.0;
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double spread = n * sxx - sx * sx;
    return n < 2 || spread == 0 ? 0 : (n * sxy - sx * sy) / spread;
}

ProcessGroupFootprint kindAt(const Reading &reading, const QString &kind)
{
    const auto it = reading.footprint.byKind.find(kind);
    return it == reading.footprint.byKind.end() ? ProcessGroupFootprint() : it->second;
}

void writeTrace(QTextStream &trace, const Reading &reading)
{
    const Footprint &f = reading.footprint;
    trace << reading.cycle << ',' << f.rssMiB << ',' << f.pssMiB << ',' << f.anonymousMiB << ','
          << f.processes << ',' << reading.heap.inUseMiB << ',' << reading.heap.freeMiB << ','
          << reading.windowObjects;
    for (const auto &[kind, group] : f.byKind)
        trace << ',' << kind << ':' << group.processes << ':' << group.rssMiB << ':' << group.pssMiB
              << ':' << group.anonymousMiB;
    trace << '\n';
    trace.flush();
}

// A small event whose results grow every few cycles, as during a race; each
// change prints, the cycles between find nothing new. A cycle ends when the
// print system has said how its job ended, as a run ends in the window.
void BM_FootprintOver200Cycles(benchmark::State &state)
{
    const int cycles = qEnvironmentVariableIsSet("VESK_FOOTPRINT_CYCLES")
                           ? std::max(WarmUpCycles + 2 * SampleEvery,
                                      qEnvironmentVariableIntValue("VESK_FOOTPRINT_CYCLES"))
                           : Cycles;
    QFile traceFile(qEnvironmentVariable("VESK_FOOTPRINT_TRACE"));
    QTextStream trace(&traceFile);
    if (!traceFile.fileName().isEmpty()) {
        if (!traceFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            return fail(state, "trace file");
        trace << "cycle,rss_MiB,pss_MiB,anon_MiB,processes,heap_in_use_MiB,heap_free_MiB,"
                 "window_objects,kind:processes:rss:pss:anon...\n";
    }

    ScratchHome event;
    event.makeCurrent();
    WindowDriver driver(benchQueue(), false);
    driver.window().show();
    std::vector<Reading> readings;
    QElapsedTimer elapsed;
    for (auto _ : state) {
        elapsed.start();
        for (int cycle = 1; cycle <= cycles; ++cycle) {
            if ((cycle - 1) % CyclesPerResultChange == 0) {
                const double finished = 0.5 + 0.5 * cycle / cycles;
                if (!event.writeEvent(Competitors, Seed, finished))
                    return fail(state, "event generator");
            }
            if (!driver.printNowUntilSettled(CycleTimeoutMs))
                return fail(state, "a cycle did not end");
            if (cycle == 1 || cycle % SampleEvery == 0 || cycle == cycles) {
                // The settling time runs the event loop, so views let go with
                // deleteLater are gone by the reading.
                runEventLoopFor(SettleMs);
                Reading reading;
                reading.cycle = cycle;
                reading.footprint = processTreeFootprint();
                reading.heap = processHeapUse();
                reading.windowObjects =
                    int(driver.window().findChildren<QObject *>().size() +
                        driver.window().printCycle()->findChildren<QObject *>().size());
                if (traceFile.isOpen())
                    writeTrace(trace, reading);
                readings.push_back(reading);
            }
        }
        state.SetIterationTime(double(elapsed.nsecsElapsed()) * 1e-9);
    }

    const Reading &first = readings.front();
    const Reading &last = readings.back();
    const auto warmUp = std::find_if(readings.begin(), readings.end(),
                                     [](const Reading &r) { return r.cycle >= WarmUpCycles; });
    for (const Reading &reading : readings) {
        if (&reading != &last && std::find(std::begin(ReportedCycles), std::end(ReportedCycles),
                                           reading.cycle) == std::end(ReportedCycles))
            continue;
        const std::string at = "_" + std::to_string(reading.cycle);
        state.counters["rss_MiB" + at] = reading.footprint.rssMiB;
        state.counters["pss_MiB" + at] = reading.footprint.pssMiB;
        state.counters["anon_MiB" + at] = reading.footprint.anonymousMiB;
    }
    state.counters["cycles"] = cycles;
    state.counters["warm_up_cycles"] = warmUp->cycle;
    state.counters["processes"] = last.footprint.processes;

    // Growth past the warm-up, for the whole tree and for each kind of process.
    state.counters["anon_KiB_per_cycle"] = kibPerCycle(
        readings, WarmUpCycles, [](const Reading &r) { return r.footprint.anonymousMiB; });
    state.counters["rss_KiB_per_cycle"] =
        kibPerCycle(readings, WarmUpCycles, [](const Reading &r) { return r.footprint.rssMiB; });
    state.counters["heap_KiB_per_cycle"] =
        kibPerCycle(readings, WarmUpCycles, [](const Reading &r) { return r.heap.inUseMiB; });
    std::map<QString, int> mostProcesses;
    for (const Reading &reading : readings) {
        for (const auto &[kind, group] : reading.footprint.byKind)
            mostProcesses[kind] = std::max(mostProcesses[kind], group.processes);
    }
    for (const auto &[kind, most] : mostProcesses) {
        const std::string name = "kind_" + kind.toStdString();
        state.counters[name + "_processes_most"] = most;
        state.counters[name + "_anon_MiB_warm"] = kindAt(*warmUp, kind).anonymousMiB;
        state.counters[name + "_anon_MiB_last"] = kindAt(last, kind).anonymousMiB;
        state.counters[name + "_rss_MiB_warm"] = kindAt(*warmUp, kind).rssMiB;
        state.counters[name + "_rss_MiB_last"] = kindAt(last, kind).rssMiB;
        state.counters[name + "_anon_KiB_per_cycle"] =
            kibPerCycle(readings, WarmUpCycles,
                        [kind = kind](const Reading &r) { return kindAt(r, kind).anonymousMiB; });
    }
    // Our own objects: anything a cycle leaves behind would show here.
    state.counters["window_objects_growth"] = last.windowObjects - first.windowObjects;
}

// After a print, so the helper processes are as they are between prints.
void BM_IdleCountdown(benchmark::State &state)
{
    ScratchHome event;
    if (!event.writeEvent(Competitors, Seed, 1.0))
        return fail(state, "event generator");
    event.makeCurrent();
    WindowDriver driver(benchQueue(), false);
    driver.window().show();
    if (!driver.printNowUntilSettled(CycleTimeoutMs))
        return fail(state, "print");
    driver.start();
    runEventLoopFor(SettleMs);
    double cpuSeconds = 0;
    int secondsCounted = 0;
    for (auto _ : state) {
        const int shownBefore = driver.secondsShown();
        const double cpuBefore = processTreeCpuSeconds();
        QElapsedTimer elapsed;
        elapsed.start();
        runEventLoopFor(IdleMeasureMs);
        cpuSeconds = processTreeCpuSeconds() - cpuBefore;
        state.SetIterationTime(double(elapsed.nsecsElapsed()) * 1e-9);
        secondsCounted = shownBefore - driver.secondsShown();
    }
    state.counters["cpu_percent_of_core"] = 100.0 * cpuSeconds / (IdleMeasureMs / 1000.0);
    // Shows that the countdown was running all along.
    state.counters["seconds_counted_down"] = secondsCounted;
}

// From starting the program to its window's first expose, in a process of its
// own each time; the probe reports the moment on the same clock.
void BM_WindowShown(benchmark::State &state)
{
    for (auto _ : state) {
        QProcess probe;
        const qint64 startNs = monotonicNanoseconds();
        probe.start(QStringLiteral(VESK_STARTUP_PROBE), {});
        if (!probe.waitForFinished(CycleTimeoutMs) || probe.exitCode() != 0)
            return fail(state, "startup probe");
        const qint64 shownNs = probe.readAllStandardOutput().trimmed().toLongLong();
        state.SetIterationTime(double(shownNs - startNs) * 1e-9);
    }
}

BENCHMARK(BM_FootprintOver200Cycles)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleCountdown)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowShown)->UseManualTime()->Iterations(WindowStarts)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runWindowBenchmarks(argc, argv);
}
