// Sheets on the results board over a whole event: a 4-hour event of 2,000
// runners whose results come in over time, one run every 5 minutes, printed
// in the all-classes mode (every row, finished runners only, or the first 10
// places) and in the changed-only mode, on a narrow roll and on A4. Counts the sheets each mode
// prints and, for every result, the runs until a printed sheet shows it.
//
// It drives the pieces the print cycle uses (the report run, the memory of
// printed classes, the choice of rows, the sheet layout) without a printer:
// every print succeeds, and a sheet is counted the way the layout counts it.
// The all-classes mode prints the whole page whenever the report file
// differs from the one last printed; the changed-only mode prints the due
// classes, each starting a sheet of its own.

#include "benchkit.h"
#include "printedclasses.h"
#include "rowchoice.h"
#include "sheetlayout.h"
#include "veskresultreader.h"

#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QTextStream>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>

namespace {

constexpr int competitors = 2000;
constexpr int seed = 7;
constexpr int eventRuns = 48;      // 4 hours, one run every 5 minutes
constexpr int quietRuns = 4;       // the cycle runs on after the last result
constexpr qint64 runSeconds = 300; // the period between runs

// Target: changed-only prints at least this many times fewer sheets.
constexpr double sheetRatioTarget = 10.0;

constexpr double PointsPerMm = 72 / 25.4;

struct Paper
{
    const char *name;
    bool narrow;
    double widthMm; // printable area
    double heightMm;
};

// An 80 mm roll with 3 mm margins, and A4 with 5 mm margins.
constexpr Paper papers[] = {{"narrow", true, 74, 194}, {"wide", false, 200, 287}};

struct Mode
{
    const char *name;
    const char *label;
    std::optional<ChangeRule> rule; // none: the all-classes mode
    RowChoice rows;
};

const Mode modes[] = {
    {"all", "all classes", std::nullopt, {}},
    {"finished", "all classes, finished only", std::nullopt, {true, 0}},
    {"top10", "all classes, first 10 places", std::nullopt, {false, 10}},
    {"changed", "changed only, N=1 M=0", ChangeRule{1, 0}, {}},
    {"rule", "changed only, N=5 M=15", ChangeRule{5, 15}, {}},
};

// One run's report, in one format.
struct Snapshot
{
    QByteArray reportFile;
    QString title;
    QString subtitle;
    QVector<ResultSection> sections;
};

using Multiset = QHash<QString, int>;

// The results a class shows, each as the board shows it but without its
// place number: places move as others finish, the result itself does not.
// A runner still out has a row with an empty place cell and no result; a
// result without a place (did not finish, mispunched) shows "--" there.
Multiset resultKeys(const ResultSection &section)
{
    Multiset keys;
    for (const QStringList &row : section.rows) {
        if (row.isEmpty() || row.first().isEmpty())
            continue;
        QStringList cells = row;
        bool number = false;
        cells.first().toInt(&number);
        if (number)
            cells.first() = QStringLiteral("#");
        ++keys[cells.join(QChar(0x1f))];
    }
    return keys;
}

// What `now` holds beyond `before`.
Multiset minus(const Multiset &now, const Multiset &before)
{
    Multiset rest;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        const int extra = it.value() - before.value(it.key());
        if (extra > 0)
            rest.insert(it.key(), extra);
    }
    return rest;
}

// The results of every class at every run, and the run each first showed.
struct Results
{
    // [run][class]: the results shown, as keys with their counts.
    QVector<QVector<Multiset>> shown;
    // [class][key]: the first run of each copy of the result, in order.
    QVector<QHash<QString, QVector<int>>> firstRun;
    int total = 0;
};

struct Figures
{
    int sheets = 0;
    int prints = 0;
    int maxDelay = 0;
    double meanDelay = 0;
    int notOnPaper = 0;
    QString slowestClass;
    QVector<int> classSheets; // per class; the all-classes mode flows classes
    QVector<int> classPrints;
};

// The event as its runs read it, in each format; an empty text when all went
// well. Each run rewrites the event with a larger share of runners finished.
QString readEvent(const QVector<double> &finishedShares, QVector<Snapshot> (&snapshots)[2])
{
    ScratchHome event;
    event.makeCurrent();
    for (qsizetype run = 0; run < finishedShares.size(); ++run) {
        if (!event.writeEvent(competitors, seed, finishedShares.at(run)))
            return QStringLiteral("the event generator failed: ") + lastWarning();
        for (int p = 0; p < 2; ++p) {
            CVeskResultReader reader;
            if (!reader.CreateReport(papers[p].narrow))
                return QStringLiteral("report run %1 failed: ").arg(run + 1) + lastWarning();
            QFile report(reader.m_url.toLocalFile());
            if (!report.open(QIODevice::ReadOnly))
                return report.fileName() + QStringLiteral(": ") + report.errorString();
            snapshots[p].append({report.readAll(), reader.competitionTitle(),
                                 reader.competitionSubtitle(), reader.sections()});
        }
    }
    return {};
}

// Checks that the event only grows: the same classes in every run, and a
// result once shown stays, unchanged, in every later run.
QString findResults(const QVector<Snapshot> &snapshots, Results &results)
{
    const QVector<ResultSection> &first = snapshots.first().sections;
    const qsizetype classes = first.size();
    results.firstRun.resize(classes);
    for (qsizetype run = 0; run < snapshots.size(); ++run) {
        const QVector<ResultSection> &sections = snapshots.at(run).sections;
        if (sections.size() != classes)
            return QStringLiteral("run %1 has %2 classes, the first %3")
                .arg(run + 1)
                .arg(sections.size())
                .arg(classes);
        QVector<Multiset> shown;
        for (qsizetype c = 0; c < classes; ++c) {
            if (sections.at(c).key != first.at(c).key)
                return QStringLiteral("run %1: class %2 where the first run had %3")
                    .arg(run + 1)
                    .arg(sections.at(c).key, first.at(c).key);
            shown.append(resultKeys(sections.at(c)));
            const Multiset before = run > 0 ? results.shown.last().at(c) : Multiset();
            if (!minus(before, shown.last()).isEmpty())
                return QStringLiteral("run %1: class %2 lost or changed a result it showed before")
                    .arg(run + 1)
                    .arg(sections.at(c).key);
            const Multiset added = minus(shown.last(), before);
            for (auto it = added.cbegin(); it != added.cend(); ++it)
                results.firstRun[c][it.key()].append(QVector<int>(it.value(), int(run)));
        }
        results.shown.append(shown);
    }
    for (const Multiset &shown : results.shown.last())
        for (const int count : shown)
            results.total += count;
    return {};
}

// The event printed in one mode on one paper.
Figures printEvent(const Mode &mode, const Paper &paper, const QVector<Snapshot> &snapshots,
                   const Results &results)
{
    const qsizetype classes = results.firstRun.size();
    Figures figures;
    figures.classSheets.fill(0, classes);
    figures.classPrints.fill(0, classes);
    QVector<Multiset> onPaper(classes);
    qint64 delaySum = 0;
    int delayed = 0;

    QByteArray lastPrintedReport;
    PrintedClasses printedClasses;
    const QString target = QStringLiteral("Board\n") + QLatin1String(paper.name);
    const QDateTime eventStart(QDate(2024, 4, 14), QTime(10, 0));

    for (qsizetype run = 0; run < snapshots.size(); ++run) {
        const Snapshot &snapshot = snapshots.at(run);
        SheetsRequest request;
        request.title = snapshot.title;
        request.subtitle = snapshot.subtitle;
        request.narrow = paper.narrow;
        request.area = QSizeF(paper.widthMm, paper.heightMm) * PointsPerMm;
        const QDateTime now = eventStart.addSecs(run * runSeconds);
        const PrintedClasses::Clock::time_point boardNow =
            PrintedClasses::Clock::time_point() + std::chrono::seconds(run * runSeconds);
        request.printedAt = now;

        QVector<int> printedNow; // the classes on this run's sheets
        const QVector<ResultSection> chosen = chooseRows(snapshot.sections, mode.rows);
        if (!mode.rule) {
            if (snapshot.reportFile == lastPrintedReport)
                continue;
            lastPrintedReport = snapshot.reportFile;
            request.sections = chosen;
            for (int c = 0; c < classes; ++c)
                printedNow.append(c);
        } else {
            const PrintedClasses::Plan plan =
                printedClasses.plan(target, chosen, boardNow, *mode.rule);
            if (plan.due.isEmpty())
                continue;
            request.sections = plan.due;
            request.sectionPerSheet = true;
            // Only the sheets the board lacks, as the print cycle does; after
            // the print the board holds every sheet of each due class.
            const SheetsDocument document = layOutSheets(request, [&](const SheetInfo &sheet) {
                return !printedClasses.onBoard(target, plan, sheet);
            });
            // Every job reaches paper here.
            const quint64 print = quint64(run + 1);
            printedClasses.printing(target, plan, print);
            printedClasses.sent(target, plan, print, document.sheetInfos());
            printedClasses.completed(target, print);
            QVector<int> classOfDue;
            for (const ResultSection &due : plan.due) {
                for (int c = 0; c < classes; ++c) {
                    if (snapshot.sections.at(c).key == due.key) {
                        printedNow.append(c);
                        classOfDue.append(c);
                    }
                }
            }
            for (const Sheet &sheet : document.sheets)
                ++figures.classSheets[classOfDue.at(sheet.info.section)];
            if (!document.sheets.isEmpty()) {
                figures.sheets += int(document.sheets.size());
                ++figures.prints;
            }
        }
        if (!mode.rule) {
            figures.sheets += int(layOutSheets(request).sheets.size());
            ++figures.prints;
        }

        for (const int c : printedNow) {
            ++figures.classPrints[c];
            // What reached paper: a choice of rows leaves some results off.
            const Multiset shown = resultKeys(chosen.at(c));
            for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
                const QVector<int> &firstRuns = results.firstRun.at(c).value(it.key());
                for (int copy = onPaper.at(c).value(it.key()); copy < it.value(); ++copy) {
                    const int delay = int(run) - firstRuns.at(copy);
                    delaySum += delay;
                    ++delayed;
                    if (delay > figures.maxDelay || figures.slowestClass.isEmpty()) {
                        figures.maxDelay = std::max(figures.maxDelay, delay);
                        figures.slowestClass = snapshot.sections.at(c).key;
                    }
                }
            }
            onPaper[c] = shown;
        }
    }
    figures.notOnPaper = results.total - delayed;
    figures.meanDelay = delayed > 0 ? double(delaySum) / delayed : 0;
    return figures;
}

struct Row
{
    const Mode *mode;
    const Paper *paper;
    Figures figures;
};

struct Simulation
{
    QVector<Row> rows;
    QStringList classNames;
    QVector<int> classRunners;
    int results = 0;
    QString failure;
};

Simulation simulate()
{
    // The share of runners with a result rises evenly from none at the
    // first run to all at the last run of the event; the quiet runs after
    // it read the final results again.
    QVector<double> shares;
    for (int run = 0; run < eventRuns + quietRuns; ++run)
        shares.append(std::min(1.0, double(run) / (eventRuns - 1)));

    Simulation simulation;
    QVector<Snapshot> snapshots[2];
    simulation.failure = readEvent(shares, snapshots);
    for (int p = 0; p < 2 && simulation.failure.isEmpty(); ++p) {
        Results results;
        simulation.failure = findResults(snapshots[p], results);
        if (!simulation.failure.isEmpty())
            break;
        simulation.results = results.total;
        simulation.classNames.clear();
        simulation.classRunners.clear();
        for (const ResultSection &section : snapshots[p].first().sections) {
            simulation.classNames.append(section.key);
            simulation.classRunners.append(int(section.rows.size()));
        }
        for (const Mode &mode : modes)
            simulation.rows.append(
                {&mode, &papers[p], printEvent(mode, papers[p], snapshots[p], results)});
    }
    return simulation;
}

const Row *findRow(const Simulation &simulation, const char *mode, const char *paper)
{
    for (const Row &row : simulation.rows) {
        if (qstrcmp(row.mode->name, mode) == 0 && qstrcmp(row.paper->name, paper) == 0)
            return &row;
    }
    return nullptr;
}

// The table and the verdict on the targets; true when both are met.
bool printTable(const Simulation &simulation)
{
    QTextStream out(stdout);
    out << "\nResults board over a " << eventRuns * runSeconds / 3600 << "-hour event of "
        << competitors << " runners (" << simulation.results << " results), a run every "
        << runSeconds / 60 << " minutes: " << eventRuns << " runs while results come in, then "
        << quietRuns << " runs with none new\n\n";
    out << "| mode | format | prints | sheets | max delay (runs) | mean delay (runs) | "
           "not on paper |\n";
    out << "|------|--------|-------:|-------:|-----------------:|------------------:|"
           "-------------:|\n";
    for (const Row &row : simulation.rows) {
        const Figures &f = row.figures;
        out << "| " << row.mode->label << " | " << row.paper->name << " | " << f.prints << " | "
            << f.sheets << " | " << f.maxDelay << " | " << QString::number(f.meanDelay, 'f', 2)
            << " | " << f.notOnPaper << " |\n";
    }

    out << "\nChanged only (N=1 M=0): prints and sheets per class, narrow and wide\n\n";
    out << "| class | runners | prints narrow | sheets narrow | prints wide | sheets wide |\n";
    out << "|-------|--------:|--------------:|--------------:|------------:|------------:|\n";
    const Row *narrow = findRow(simulation, "changed", "narrow");
    const Row *wide = findRow(simulation, "changed", "wide");
    for (qsizetype c = 0; c < simulation.classNames.size(); ++c) {
        out << "| " << simulation.classNames.at(c) << " | " << simulation.classRunners.at(c)
            << " | " << narrow->figures.classPrints.at(c) << " | "
            << narrow->figures.classSheets.at(c) << " | " << wide->figures.classPrints.at(c)
            << " | " << wide->figures.classSheets.at(c) << " |\n";
    }

    bool met = true;
    out << "\n";
    for (const Paper &paper : papers) {
        const Figures &all = findRow(simulation, "all", paper.name)->figures;
        const Figures &changed = findRow(simulation, "changed", paper.name)->figures;
        const double ratio = changed.sheets > 0 ? double(all.sheets) / changed.sheets : 0;
        const bool fewer = ratio >= sheetRatioTarget;
        const bool prompt = changed.maxDelay == 0 && changed.notOnPaper == 0;
        met = met && fewer && prompt;
        out << "target, " << paper.name << ": changed only prints "
            << QString::number(ratio, 'f', 2) << " times fewer sheets than all classes (at least "
            << sheetRatioTarget << "): " << (fewer ? "met" : "MISSED")
            << "; every result on paper at the first run that "
            << "reads it (max delay " << changed.maxDelay;
        if (changed.maxDelay > 0)
            out << ", in class " << changed.slowestClass;
        out << ", " << changed.notOnPaper << " never printed): " << (prompt ? "met" : "MISSED")
            << "\n";
    }
    out.flush();
    return met;
}

std::optional<Simulation> g_simulation;

void BM_BoardOverEvent(benchmark::State &state)
{
    for (auto _ : state)
        g_simulation = simulate();
    if (!g_simulation->failure.isEmpty()) {
        state.SkipWithError(qPrintable(g_simulation->failure));
        return;
    }
    state.counters["results"] = g_simulation->results;
    state.counters["runs"] = eventRuns + quietRuns;
    for (const Row &row : g_simulation->rows) {
        const std::string prefix = std::string(row.mode->name) + "_" + row.paper->name + "_";
        state.counters[prefix + "prints"] = row.figures.prints;
        state.counters[prefix + "sheets"] = row.figures.sheets;
        state.counters[prefix + "max_delay"] = row.figures.maxDelay;
        state.counters[prefix + "mean_delay"] = row.figures.meanDelay;
        state.counters[prefix + "not_on_paper"] = row.figures.notOnPaper;
    }
}
BENCHMARK(BM_BoardOverEvent)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    // The layout measures with real fonts.
    QGuiApplication application(argc, argv);
    const int status = runBenchmarks(argc, argv);
    if (status != 0 || !g_simulation)
        return status; // not run: filtered out
    if (!g_simulation->failure.isEmpty())
        return 1;
    printTable(*g_simulation);
    // The figures are the output: a missed target is reported, not an error.
    return 0;
}
