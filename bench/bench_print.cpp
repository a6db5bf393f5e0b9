// The print path: "Print Now" until the private print server has accepted the
// job, for a one-page narrow page and wide documents of some 40 to 390
// sheets, with the time per sheet and the process's peak memory.

#include "benchkit.h"
#include "windowdriver.h"

#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The narrow page of this event fills one page.
constexpr int OnePageCompetitors = 4;

constexpr int PrintTimeoutMs = 120000;

enum class Layout
{
    Narrow,
    Wide
};

void fail(benchmark::State &state, const char *what)
{
    state.SkipWithError(qPrintable(QLatin1String(what) + QLatin1String(": ") + lastWarning()));
}

// The most this process has held in memory so far (it starts no others).
double peakResidentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

void countJob(benchmark::State &state, const QString &job, int competitors, double seconds)
{
    const int pages = pdfPageCount(job);
    state.counters["competitors"] = competitors;
    state.counters["job_bytes"] = double(QFile(job).size());
    state.counters["pages"] = pages;
    state.counters["ms_per_sheet"] = pages > 0 ? 1000 * seconds / pages : 0;
    state.counters["peak_rss_MiB"] = peakResidentMiB();
}

void printNow(benchmark::State &state, int competitors, Layout layout)
{
    // Two events of the same size with other competitors, pressed in turn, so
    // every press has a changed page to print.
    ScratchHome events[2];
    for (int i = 0; i < 2; ++i) {
        if (!events[i].writeEvent(competitors, i + 1, 1.0))
            return fail(state, "event generator");
    }
    WindowDriver driver(benchQueue(), layout == Layout::Narrow);
    const CaptureFolder jobsFolder = benchJobsFolder();
    QString job;
    int press = 0;
    double seconds = 0;
    for (auto _ : state) {
        events[press++ % 2].makeCurrent();
        const QSet<QString> before = jobsFolder.jobs();
        QElapsedTimer elapsed;
        elapsed.start();
        const bool over = driver.printNow(PrintTimeoutMs);
        seconds = double(elapsed.nsecsElapsed()) * 1e-9;
        state.SetIterationTime(seconds);
        job = jobsFolder.waitForNewJob(before, PrintTimeoutMs);
        if (!over || job.isEmpty())
            return fail(state, "no job reached the queue");
    }
    countJob(state, job, competitors, seconds);
}

void BM_PrintNowNarrowPage(benchmark::State &state)
{
    printNow(state, OnePageCompetitors, Layout::Narrow);
}

void BM_PrintNowWideDocument(benchmark::State &state)
{
    printNow(state, int(state.range(0)), Layout::Wide);
}

BENCHMARK(BM_PrintNowNarrowPage)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
// Events of 2,000, 8,000 and 20,000 runners, all finished: some 40, 160 and
// 390 A4 sheets.
BENCHMARK(BM_PrintNowWideDocument)
    ->Arg(2000)
    ->Arg(8000)
    ->Arg(20000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runWindowBenchmarks(argc, argv);
}
