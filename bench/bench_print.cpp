// The print path: "Print Now" until the private print server has accepted the
// job, for a one-page narrow page and a 75-page wide document, against the
// web view's raster print route for the same document.

#include "benchkit.h"
#include "reportview.h"
#include "veskresultreader.h"
#include "windowdriver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPrinter>
#include <QWebEngineView>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Sizes found by printing: the narrow page of this event fills one page, the
// wide document of that one 75 A4 pages.
constexpr int kOnePageCompetitors = 4;
constexpr int kSeventyFivePageCompetitors = 2030;

constexpr int kRasterResolutionDpi = 300;
constexpr int kPrintTimeoutMs = 60000;
constexpr int kRasterTimeoutMs = 30 * 60000;

enum class Layout
{
    Narrow,
    Wide
};

void Fail(benchmark::State &state, const char *what)
{
    state.SkipWithError(qPrintable(QLatin1String(what) + QLatin1String(": ") + lastWarning()));
}

void CountJob(benchmark::State &state, const QString &job, int competitors)
{
    state.counters["competitors"] = competitors;
    state.counters["job_bytes"] = double(QFile(job).size());
    state.counters["pages"] = pdfPageCount(job);
}

void PrintNow(benchmark::State &state, int competitors, Layout layout)
{
    // Two events of the same size with other competitors, pressed in turn, so
    // every press has a changed page to print.
    ScratchHome events[2];
    for (int i = 0; i < 2; ++i) {
        if (!events[i].writeEvent(competitors, i + 1, 1.0))
            return Fail(state, "event generator");
    }
    WindowDriver driver(BenchQueue(), layout == Layout::Narrow);
    const CaptureFolder jobsFolder = benchJobsFolder();
    QString job;
    int press = 0;
    for (auto _ : state) {
        events[press++ % 2].makeCurrent();
        const QSet<QString> before = jobsFolder.jobs();
        QElapsedTimer elapsed;
        elapsed.start();
        const bool over = driver.printNow(kPrintTimeoutMs);
        state.SetIterationTime(double(elapsed.nsecsElapsed()) * 1e-9);
        job = jobsFolder.waitForNewJob(before, kPrintTimeoutMs);
        if (!over || job.isEmpty())
            return Fail(state, "no job reached the queue");
    }
    CountJob(state, job, competitors);
}

void BM_PrintNowNarrowPage(benchmark::State &state)
{
    PrintNow(state, kOnePageCompetitors, Layout::Narrow);
}

void BM_PrintNowWideDocument(benchmark::State &state)
{
    PrintNow(state, kSeventyFivePageCompetitors, Layout::Wide);
}

// The view's own print route: every page rasterised at the printer's
// resolution, capped as the program would cap it. The same steps as "Print
// Now": run the report, load it, print it until the spooler has the job.
void BM_RasterPrintWideDocument(benchmark::State &state)
{
    ScratchHome event;
    if (!event.writeEvent(kSeventyFivePageCompetitors, 1, 1.0))
        return Fail(state, "event generator");
    event.makeCurrent();
    QObject profileOwner;
    QWebEngineProfile *profile = createReportProfile(&profileOwner);
    const CaptureFolder jobsFolder = benchJobsFolder();
    QString job;
    for (auto _ : state) {
        const QSet<QString> before = jobsFolder.jobs();
        QElapsedTimer elapsed;
        elapsed.start();
        CVeskResultReader reader;
        if (!reader.CreateReport(false))
            return Fail(state, "report run");
        std::unique_ptr<QWebEngineView> view(createReportView(profile, reader.m_url));
        bool loaded = false;
        QObject::connect(view.get(), &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
        view->setUrl(reader.m_url);
        if (!waitUntil([&] { return loaded; }, kPrintTimeoutMs))
            return Fail(state, "page load");

        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(BenchQueue());
        printer.setResolution(kRasterResolutionDpi);
        bool finished = false;
        bool printed = false;
        QObject::connect(view.get(), &QWebEngineView::printFinished, [&](bool ok) {
            finished = true;
            printed = ok;
        });
        view->print(&printer);
        if (!waitUntil([&] { return finished; }, kRasterTimeoutMs) || !printed)
            return Fail(state, "raster print");
        state.SetIterationTime(double(elapsed.nsecsElapsed()) * 1e-9);
        job = jobsFolder.waitForNewJob(before, kPrintTimeoutMs);
        if (job.isEmpty())
            return Fail(state, "no job reached the queue");
    }
    CountJob(state, job, kSeventyFivePageCompetitors);
}

BENCHMARK(BM_PrintNowNarrowPage)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintNowWideDocument)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
// Minutes of work: measured once.
BENCHMARK(BM_RasterPrintWideDocument)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunWindowBenchmarks(argc, argv);
}
