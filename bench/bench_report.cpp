// The report run, from the results program's files to the report file, for
// events of 500, 5,000 and 50,000 competitors: the whole run, then each of its
// steps on its own, and the archive extraction against the system's unzip.

#include "benchkit.h"
#include "extractarchive.h"
#include "veskpaths.h"
#include "veskresultreader.h"

#include <QByteArray>
#include <QFile>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

// Reaches the reader's steps one at a time.
class ReportRunSteps
{
public:
    static bool findCompetition(CVeskResultReader &reader)
    {
        return reader.GetVeskComp() && reader.ReadComp();
    }
    static bool extract(CVeskResultReader &reader, const QString &tempFolder)
    {
        return ExtractArchive(reader.m_zipFile,
                              VeskPaths::join(tempFolder, VeskPaths::ExportFolderName));
    }
    static bool readSplits(CVeskResultReader &reader) { return reader.ReadSplits(); }
    static bool buildDocument(CVeskResultReader &reader) { return reader.ProcessData(Narrow); }
    static bool writeReport(CVeskResultReader &reader) { return reader.WriteData(); }

private:
    // The A4 layout: more columns and page headings than the narrow one.
    static constexpr bool Narrow = false;
};

namespace {

constexpr int Seed = 7;
constexpr double AllFinished = 1.0;

// One generated event per size, made on first use and kept for the run.
const ScratchHome &eventOf(int competitors)
{
    static std::map<int, std::unique_ptr<ScratchHome>> events;
    std::unique_ptr<ScratchHome> &event = events[competitors];
    if (!event) {
        event = std::make_unique<ScratchHome>();
        if (!event->writeEvent(competitors, Seed, AllFinished))
            qFatal("cannot generate an event of %d competitors", competitors);
    }
    event->makeCurrent();
    return *event;
}

void countCompetitors(benchmark::State &state, int competitors)
{
    state.counters["competitors"] = competitors;
    // Time per competitor: flat across sizes when the run grows linearly.
    state.counters["per_competitor"] = benchmark::Counter(
        competitors, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void fail(benchmark::State &state)
{
    state.SkipWithError(qPrintable(lastWarning()));
}

// A reader that has done every step before `step`, ready to time `step`.
template<typename Step> void timeStep(benchmark::State &state, Step step, int stepsBefore)
{
    const int competitors = int(state.range(0));
    const ScratchHome &event = eventOf(competitors);
    CVeskResultReader reader;
    const bool ready = ReportRunSteps::findCompetition(reader) &&
                       (stepsBefore < 1 || ReportRunSteps::extract(reader, event.temp())) &&
                       (stepsBefore < 2 || ReportRunSteps::readSplits(reader)) &&
                       (stepsBefore < 3 || ReportRunSteps::buildDocument(reader));
    if (!ready)
        return fail(state);
    for (auto _ : state) {
        if (!step(reader, event)) {
            fail(state);
            break;
        }
    }
    countCompetitors(state, competitors);
}

void BM_ReportRun(benchmark::State &state)
{
    const int competitors = int(state.range(0));
    eventOf(competitors);
    for (auto _ : state) {
        CVeskResultReader reader;
        if (!reader.CreateReport(false)) {
            fail(state);
            break;
        }
    }
    countCompetitors(state, competitors);
}

void BM_Extraction(benchmark::State &state)
{
    timeStep(
        state,
        [](CVeskResultReader &reader, const ScratchHome &event) {
            return ReportRunSteps::extract(reader, event.temp());
        },
        0);
    state.counters["archive_bytes"] = double(QFile(eventOf(int(state.range(0))).archive()).size());
}

void BM_SplitsReading(benchmark::State &state)
{
    timeStep(
        state,
        [](CVeskResultReader &reader, const ScratchHome &) {
            return ReportRunSteps::readSplits(reader);
        },
        1);
}

void BM_DocumentBuilding(benchmark::State &state)
{
    timeStep(
        state,
        [](CVeskResultReader &reader, const ScratchHome &) {
            return ReportRunSteps::buildDocument(reader);
        },
        2);
}

void BM_Writing(benchmark::State &state)
{
    timeStep(
        state,
        [](CVeskResultReader &reader, const ScratchHome &) {
            return ReportRunSteps::writeReport(reader);
        },
        3);
}

// What a user could run instead: the system's unzip on the same archive, into
// the same folder, as its own process.
bool runUnzip(const QString &archive, const QString &folder)
{
    const QByteArray archivePath = QFile::encodeName(archive);
    const QByteArray folderPath = QFile::encodeName(folder);
    char *const argv[] = {const_cast<char *>("unzip"),
                          const_cast<char *>("-o"),
                          const_cast<char *>("-q"),
                          const_cast<char *>(archivePath.constData()),
                          const_cast<char *>("-d"),
                          const_cast<char *>(folderPath.constData()),
                          nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "unzip", nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_UnzipTool(benchmark::State &state)
{
    const int competitors = int(state.range(0));
    const ScratchHome &event = eventOf(competitors);
    for (auto _ : state) {
        if (!runUnzip(event.archive(), event.temp())) {
            state.SkipWithError("unzip failed");
            break;
        }
    }
    countCompetitors(state, competitors);
}

void eventSizes(benchmark::internal::Benchmark *benchmark)
{
    // Wall time: the window waits for the disk as much as for the processor.
    benchmark->Arg(500)->Arg(5000)->Arg(50000)->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ReportRun)->Apply(eventSizes);
BENCHMARK(BM_Extraction)->Apply(eventSizes);
BENCHMARK(BM_UnzipTool)->Apply(eventSizes);
BENCHMARK(BM_SplitsReading)->Apply(eventSizes);
BENCHMARK(BM_DocumentBuilding)->Apply(eventSizes);
BENCHMARK(BM_Writing)->Apply(eventSizes);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv);
}
