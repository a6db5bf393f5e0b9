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
constexpr int OnePageCompetitors = 4;
constexpr int SeventyFivePageCompetitors = 2030;

constexpr int RasterResolutionDpi = 300;
constexpr int PrintTimeoutMs = 60000;
constexpr int RasterTimeoutMs = 30 * 60000;

enum class Layout
{
    Narrow,
    Wide
};

void fail(benchmark::State &state, const char *what)
{
    state.SkipWithError(qPrintable(QLatin1String(what) + QLatin1String(": ") + lastWarning()));
}

void countJob(benchmark::State &state, const QString &job, int competitors)
{
    state.counters["competitors"] = competitors;
    state.counters["job_bytes"] = double(QFile(job).size());
    state.counters["pages"] = pdfPageCount(job);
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
    for (auto _ : state) {
        events[press++ % 2].makeCurrent();
        const QSet<QString> before = jobsFolder.jobs();
        QElapsedTimer elapsed;
        elapsed.start();
        const bool over = driver.printNow(PrintTimeoutMs);
        state.SetIterationTime(double(elapsed.nsecsElapsed()) * 1e-9);
        job = jobsFolder.waitForNewJob(before, PrintTimeoutMs);
        if (!over || job.isEmpty())
            return fail(state, "no job reached the queue");
    }
    countJob(state, job, competitors);
}

void BM_PrintNowNarrowPage(benchmark::State &state)
{
    printNow(state, OnePageCompetitors, Layout::Narrow);
}

void BM_PrintNowWideDocument(benchmark::State &state)
{
    printNow(state, SeventyFivePageCompetitors, Layout::Wide);
}

// The view's own print route: every page rasterised at the printer's
// resolution, capped as the program would cap it. The same steps as "Print
// Now": run the report, load it, print it until the spooler has the job.
void BM_RasterPrintWideDocument(benchmark::State &state)
{
    ScratchHome event;
    if (!event.writeEvent(SeventyFivePageCompetitors, 1, 1.0))
        return fail(state, "event generator");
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
            return fail(state, "report run");
        std::unique_ptr<QWebEngineView> view(createReportView(profile, reader.m_url));
        bool loaded = false;
        QObject::connect(view.get(), &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
        view->setUrl(reader.m_url);
        if (!waitUntil([&] { return loaded; }, PrintTimeoutMs))
            return fail(state, "page load");

        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(benchQueue());
        printer.setResolution(RasterResolutionDpi);
        bool finished = false;
        bool printed = false;
        QObject::connect(view.get(), &QWebEngineView::printFinished, [&](bool ok) {
            finished = true;
            printed = ok;
        });
        view->print(&printer);
        if (!waitUntil([&] { return finished; }, RasterTimeoutMs) || !printed)
            return fail(state, "raster print");
        state.SetIterationTime(double(elapsed.nsecsElapsed()) * 1e-9);
        job = jobsFolder.waitForNewJob(before, PrintTimeoutMs);
        if (job.isEmpty())
            return fail(state, "no job reached the queue");
    }
    countJob(state, job, SeventyFivePageCompetitors);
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
    return runWindowBenchmarks(argc, argv);
}
