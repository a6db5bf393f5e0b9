/*
 * Runs one report cycle and follows each print it starts until it ends. makePage writes the report
 * through the result reader and reads the file back. run then compares it with the last page
 * handed over, or in changed-classes mode asks PrintedClasses for a plan of due and held-back
 * classes. print files each attempt in m_prints under a rising number and hands it to the
 * PagePrinter; once a job number comes back, the JobFollower takes it on, and its jobEnded and
 * stalled signals arrive here. settle removes the number and tells the board memory whether the
 * print reached paper. Each outcome leaves through finished as a RunOutcome.
 */
#include "printcycle.h"

#include "printsystem.h"
#include "printtexts.h"
#include "veskresultreader.h"

#include <QDebug>
#include <QFile>
#include <QStringBuilder>

namespace {

namespace CycleText {
constexpr char LoadFailed[] = "Load of local web page failed";
constexpr char NoChange[] = "Skipped write to printer, no change in results";
constexpr char HeldBack[] = "Skipped write to printer, changed classes wait for the rule:";
} // namespace CycleText

// The report file as written; nothing when it cannot be read back.
std::optional<QByteArray> reportFileBytes(const QUrl &reportUrl)
{
    // A failed open and a read error both give nothing, so a half-read file never counts as the
    // page.
    QFile file(reportUrl.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// Keys come out in the order of the sections, with duplicates kept; they become the classes a
// changed-classes print names.
QStringList sectionKeys(const QVector<ResultSection> &sections)
{
    QStringList keys;
    for (const ResultSection &section : sections)
        keys.append(section.key);
    return keys;
}

} // namespace

// The page printer and the job follower share the one PrintSystem made here, and all three have
// this object as their QObject parent.
PrintCycle::PrintCycle(std::function<PrintChoices()> choices, QObject *parent)
    : QObject(parent), m_choices(std::move(choices)), m_printSystem(new PrintSystem(this)),
      m_pagePrinter(new PagePrinter(m_printSystem, this)),
      m_jobFollower(new JobFollower(m_printSystem, this))
{
    // Ended jobs and stalled printers are reported on their own, long after the run that sent the
    // print has returned.
    connect(m_jobFollower, &JobFollower::jobEnded, this, &PrintCycle::jobEnded);
    connect(m_jobFollower, &JobFollower::stalled, this, &PrintCycle::stalled);
}

// Every outcome carries the competition of the last run that found one, which can be an earlier
// run if this one read none.
RunOutcome PrintCycle::outcome(RunOutcome::Kind kind) const
{
    RunOutcome result;
    result.kind = kind;
    result.time = QDateTime::currentDateTime();
    result.competitionTitle = m_competitionTitle;
    result.competitionFolder = m_competitionFolder;
    return result;
}

void PrintCycle::reportNoChange()
{
    qWarning() << CycleText::NoChange;
    emit finished(outcome(RunOutcome::Kind::Unchanged));
}

BoardKey PrintCycle::boardOf(const QString &printer, bool narrow) const
{
    // The board's memory is kept per printer, format and competition.
    return BoardKey{printer, narrow, m_competitionFolder};
}

std::optional<PrintCycle::Page> PrintCycle::makePage(const PrintChoices &choices)
{
    // A fresh reader is made for each run; without a work folder set, the reader keeps its own
    // default.
    CVeskResultReader reader;
    if (!m_workFolder.isEmpty())
        reader.setWorkFolder(m_workFolder);
    const bool written = reader.CreateReport(choices.narrow);
    // The competition is replaced only when the reader found one, so a failed run goes on naming
    // the previous competition.
    if (!reader.competitionFolder().isEmpty()) {
        m_competitionTitle = reader.competitionTitle();
        m_competitionFolder = reader.competitionFolder();
    }
    // A failed write ends the run here with the reader's problem, and no snapshot is emitted.
    if (!written) {
        RunOutcome failed = outcome(RunOutcome::Kind::ReportFailed);
        failed.problem = reader.problem();
        failed.reason = failed.problem.detail;
        emit finished(failed);
        return std::nullopt;
    }
    // Pages are compared by the bytes of the file on disk, not by what the reader parsed.
    const std::optional<QByteArray> report = reportFileBytes(reader.m_url);
    if (!report) {
        qWarning() << CycleText::LoadFailed;
        emit finished(outcome(RunOutcome::Kind::LoadFailed));
        return std::nullopt;
    }
    // This is emitted before any change check, so listeners see every run that wrote a report,
    // even one that prints nothing.
    emit resultsRead({reader.competitionTitle(), reader.competitionSubtitle(), reader.sections(),
                      *report, QDateTime::currentDateTime()});

    Page page;
    page.report = *report;
    page.rows = choices.rows;
    page.sheets.title = reader.competitionTitle();
    page.sheets.subtitle = reader.competitionSubtitle();
    page.sheets.narrow = choices.narrow;
    page.sheets.sections = chooseRows(reader.sections(), choices.rows);
    // In changed-classes mode each section is laid out on sheets of its own.
    page.sheets.sectionPerSheet = choices.changedOnly;
    return page;
}

void PrintCycle::run()
{
    // After shutdown no new run starts; prints in hand are left to finishPending.
    if (m_shutDown)
        return;
    // Choices are read once here, so the whole run works with one set of settings.
    const PrintChoices choices = m_choices();
    std::optional<Page> page = makePage(choices);
    if (!page)
        return;
    // Changed-classes mode skips the whole-page comparison, and the board memory decides instead.
    if (choices.changedOnly) {
        printChangedClasses(*page, choices.printer, choices.rule);
        return;
    }
    // Both the report bytes and the row choice must match: the same file with other rows chosen is
    // printed again.
    if (page->report == m_lastPrintedReport && page->rows == m_lastPrintedRows) {
        reportNoChange();
        return;
    }
    // Remembered at once, so that a run while this page is still printing
    // compares with it; forgotten again if it does not reach paper.
    m_lastPrintedReport = page->report;
    m_lastPrintedRows = page->rows;
    Print whole;
    whole.printer = choices.printer;
    whole.report = page->report;
    whole.rows = page->rows;
    print(*page, whole);
}

void PrintCycle::printChangedClasses(Page page, const QString &printer, const ChangeRule &rule)
{
    // The board memory is loaded from the store for this printer, format and competition before
    // planning, so a board saved earlier counts.
    const BoardKey board = boardOf(printer, page.sheets.narrow);
    const PrintedClasses::Clock::time_point now = PrintedClasses::Clock::now();
    m_boardStore.load(m_printedClasses, board, now);
    const PrintedClasses::Plan plan =
        m_printedClasses.plan(board.id(), page.sheets.sections, now, rule);
    // With nothing due, either nothing changed or every changed class still waits for the rule;
    // the second case is reported as HeldBack with the class keys.
    if (plan.due.isEmpty()) {
        if (plan.heldBack.isEmpty()) {
            reportNoChange();
        } else {
            qWarning() << CycleText::HeldBack << plan.heldBack;
            RunOutcome held = outcome(RunOutcome::Kind::HeldBack);
            held.heldClasses = plan.heldBack;
            emit finished(held);
        }
        return;
    }
    // Only due sections are laid out, and sheetsOnBoard gives each of them its count of hanging
    // sheets, in the same order as plan.due.
    page.sheets.sections = plan.due;
    page.sheets.sheetsOnBoard = plan.sheetsOnBoard;
    Print changed;
    changed.printer = printer;
    changed.classes = sectionKeys(plan.due);
    changed.board = board;
    changed.plan = plan;
    // The filter drops sheets whose signature already hangs or is on its way. It reads
    // m_printedClasses when it is called, so it also sees the in-flight record that print
    // registers.
    print(page, changed, [this, board, plan](const SheetInfo &sheet) {
        return !m_printedClasses.onBoard(board.id(), plan, sheet);
    });
}

void PrintCycle::print(const Page &page, const Print &print, SheetFilter keepSheet)
{
    // The page is kept for a reprint even if this print then fails.
    m_lastPrint = page;
    // Numbers only grow, so a larger number is a newer print; jobsReplacedBy and PrintedClasses
    // both depend on that order.
    const quint64 number = m_nextPrint++;
    m_prints.emplace(number, print);
    // The print is registered as in flight before the page printer runs, so the next plan compares
    // against these rows and replacedBy can find it.
    if (print.board)
        m_printedClasses.printing(print.board->id(), print.plan, number);
    const PrintChoices choices = m_choices();
    // The stall limit is twice the current interval in minutes, with a floor of two: an interval
    // of 5 gives 10 minutes, and 0 gives 2.
    m_jobFollower->setStallLimit(std::chrono::minutes(2 * std::max(choices.intervalMinutes, 1)));

    PrintRequest request{print.printer, page.sheets, std::move(keepSheet), {}};
    request.sheets.printedAt = QDateTime::currentDateTime();
    // The page printer asks for this only once the sheets are laid out, so replacement is judged
    // on the sheets actually made.
    request.replacedJobs = [this, number](const QVector<SheetInfo> &sheets) {
        return jobsReplacedBy(number, sheets);
    };
    m_pagePrinter->print(request,
                         [this, number](const PrintResult &result) { printed(number, result); });
}

QVector<int> PrintCycle::jobsReplacedBy(quint64 number, const QVector<SheetInfo> &sheets) const
{
    // A reprint replaces nothing, and neither does a print whose record is gone.
    const auto newer = m_prints.find(number);
    if (newer == m_prints.end() || newer->second.reprint)
        return {};
    const Print &replacing = newer->second;
    QVector<quint64> replaced;
    if (replacing.board)
        replaced = m_printedClasses.replacedBy(replacing.board->id(), replacing.plan, sheets);
    QVector<int> jobs;
    for (const SentJob &job : m_jobFollower->jobsOn(replacing.printer)) {
        const auto older = m_prints.find(job.print);
        // Skipping job.print >= number keeps a print from withdrawing its own job or a newer one.
        if (job.print >= number || older == m_prints.end())
            continue;
        // A whole page replaces every older whole page; classes only the
        // prints whose every sheet they bring again, on the same board.
        const bool stale =
            replacing.board ? older->second.board == replacing.board && replaced.contains(job.print)
                            : !older->second.board;
        if (stale)
            jobs.append(job.jobId);
    }
    return jobs;
}

void PrintCycle::printed(quint64 number, const PrintResult &result)
{
    // Withdrawn jobs are handled first, even when this print failed or its record is gone.
    for (int job : result.withdrawn)
        withdrawn(job);
    const auto it = m_prints.find(number);
    if (it == m_prints.end())
        return;
    if (result.late) {
        // The failure was reported already; the job was created after all
        // and is followed as any other.
        if (it->second.board)
            m_printedClasses.printing(it->second.board->id(), it->second.plan, number);
        else if (m_lastPrintedReport.isEmpty()) {
            // A late whole page restores the last-printed report only if nothing has taken its
            // place since settle cleared it.
            m_lastPrintedReport = it->second.report;
            m_lastPrintedRows = it->second.rows;
        }
        sent(number, result);
        return;
    }
    // A failure settles as not on paper. That releases the print's classes, or clears the last
    // report so that the next run tries again.
    if (!result.printed()) {
        RunOutcome failed = printOutcome(RunOutcome::Kind::PrintFailed, it->second);
        failed.printFailure = result.failure;
        failed.reason = result.reason;
        settle(number, false);
        emit finished(failed);
        return;
    }
    if (result.sheetsPrinted.isEmpty()) {
        // Every sheet of the changed classes is on the board already.
        settle(number, true);
        reportNoChange();
        return;
    }
    sent(number, result);
}

void PrintCycle::sent(quint64 number, const PrintResult &result)
{
    const auto it = m_prints.find(number);
    if (it == m_prints.end())
        return;
    const Print &print = it->second;
    // The sheets actually sent are recorded against the plan before the job is followed or
    // finished.
    if (print.board)
        m_printedClasses.sent(print.board->id(), print.plan, number, result.sheetsPrinted);
    if (result.job <= 0) {
        // A QPrinter's word is final: nothing to follow.
        RunOutcome done = printOutcome(RunOutcome::Kind::Printed, print);
        done.sheets = int(result.sheetsPrinted.size());
        settle(number, true);
        emit finished(done);
        return;
    }
    SentJob job;
    job.jobId = result.job;
    job.printer = print.printer;
    job.sheets = int(result.sheetsPrinted.size());
    job.classes = print.classes;
    job.reprint = print.reprint;
    job.wholePage = !print.board;
    job.print = number;
    job.sentAt = JobFollower::Clock::now();
    // From here the JobFollower decides the ending: the run reports Sent now, and Printed or
    // JobFailed comes later through jobEnded.
    m_jobFollower->follow(job);
    RunOutcome sentOutcome = printOutcome(RunOutcome::Kind::Sent, print);
    sentOutcome.sheets = int(result.sheetsPrinted.size());
    sentOutcome.job = result.job;
    // The count is read after follow, so it includes this job.
    sentOutcome.waitingJobs = m_jobFollower->waitingOn(print.printer);
    emit finished(sentOutcome);
}

void PrintCycle::withdrawn(int job)
{
    // Each known print's printer is searched for the job. The first match is forgotten and settled
    // as not on paper; a job not followed on any of those printers is ignored.
    for (const auto &[number, print] : m_prints) {
        for (const SentJob &sentJob : m_jobFollower->jobsOn(print.printer)) {
            if (sentJob.jobId != job)
                continue;
            m_jobFollower->forget(job);
            RunOutcome replaced = printOutcome(RunOutcome::Kind::Withdrawn, print);
            replaced.job = job;
            replaced.sheets = sentJob.sheets;
            settle(sentJob.print, false);
            emit finished(replaced);
            return;
        }
    }
}

void PrintCycle::jobEnded(const SentJob &job, JobState state, const QString &reasons)
{
    // A job whose print has already been settled is ignored.
    const auto it = m_prints.find(job.print);
    if (it == m_prints.end())
        return;
    // Only Completed counts as paper; every other end, Gone included, settles as not printed.
    const bool onPaper = state == JobState::Completed;
    RunOutcome ended =
        printOutcome(onPaper ? RunOutcome::Kind::Printed : RunOutcome::Kind::JobFailed, it->second);
    ended.sheets = job.sheets;
    ended.job = job.jobId;
    ended.reason = reasons;
    // Waiting and Printing leave jobEnd unset, since they are not ends.
    switch (state) {
    case JobState::Cancelled:
        ended.jobEnd = JobEnd::Cancelled;
        break;
    case JobState::Aborted:
        ended.jobEnd = JobEnd::Aborted;
        break;
    case JobState::Stopped:
        ended.jobEnd = JobEnd::Stopped;
        break;
    case JobState::Gone:
        ended.jobEnd = JobEnd::Vanished;
        break;
    case JobState::Completed:
    case JobState::Waiting:
    case JobState::Printing:
        break;
    }
    if (!onPaper)
        qWarning(PrintText::JobNotPrinted, job.jobId, qUtf8Printable(job.printer),
                 qUtf8Printable(reasons));
    settle(job.print, onPaper);
    emit finished(ended);
}

void PrintCycle::stalled(const QString &printer, int waitingJobs, int minutes,
                         const QString &reasons)
{
    // A stall settles no print: the jobs stay followed, and a later jobEnded still settles them.
    RunOutcome stall = outcome(RunOutcome::Kind::Stalled);
    stall.printer = printer;
    stall.waitingJobs = waitingJobs;
    stall.stalledMinutes = minutes;
    stall.reason = reasons;
    qWarning(PrintText::PrinterStalled, qUtf8Printable(printer), minutes, waitingJobs,
             qUtf8Printable(reasons));
    emit finished(stall);
}

void PrintCycle::settle(quint64 number, bool onPaper)
{
    const auto it = m_prints.find(number);
    if (it == m_prints.end())
        return;
    // The record is copied before erase, because a reference into the map would dangle.
    const Print print = it->second;
    m_prints.erase(it);
    // A board print either commits its sheets and saves the board, or drops its in-flight rows so
    // its classes count as changed again.
    if (print.board) {
        if (onPaper) {
            m_printedClasses.completed(print.board->id(), number);
            m_boardStore.save(m_printedClasses, *print.board, PrintedClasses::Clock::now());
        } else {
            m_printedClasses.dropped(print.board->id(), number);
        }
    } else if (!onPaper && !print.reprint && m_lastPrintedReport == print.report) {
        // The next run prints this page again, unless a newer one is on its way.
        m_lastPrintedReport.clear();
    }
}

// Carries the print's printer, classes and reprint flag into the outcome as well.
RunOutcome PrintCycle::printOutcome(RunOutcome::Kind kind, const Print &print) const
{
    RunOutcome result = outcome(kind);
    result.printer = print.printer;
    result.reprint = print.reprint;
    result.classes = print.classes;
    // Changed classes this print leaves for a later one.
    result.heldClasses = print.plan.heldBack;
    return result;
}

void PrintCycle::preview(std::function<void(const SheetsPreview &)> done)
{
    // The report runs as in run, so resultsRead and failure outcomes are still emitted, but
    // nothing is added to m_prints.
    if (m_shutDown)
        return;
    const PrintChoices choices = m_choices();
    std::optional<Page> page = makePage(choices);
    if (!page)
        return;
    PrintRequest request{choices.printer, page->sheets, {}, {}};
    request.sheets.printedAt = QDateTime::currentDateTime();
    if (choices.changedOnly) {
        // Planned on a copy: a look at the sheets changes nothing the
        // board's memory holds.
        const BoardKey board = boardOf(choices.printer, page->sheets.narrow);
        const PrintedClasses::Clock::time_point now = PrintedClasses::Clock::now();
        m_boardStore.load(m_printedClasses, board, now);
        // The copy is captured by value in the filter, so it outlives this call.
        PrintedClasses memory = m_printedClasses;
        const PrintedClasses::Plan plan =
            memory.plan(board.id(), page->sheets.sections, now, choices.rule);
        request.sheets.sections = plan.due;
        request.sheets.sheetsOnBoard = plan.sheetsOnBoard;
        request.keepSheet = [memory, target = board.id(), plan](const SheetInfo &sheet) {
            return !memory.onBoard(target, plan, sheet);
        };
    }
    m_pagePrinter->preview(request, std::move(done));
}

void PrintCycle::reprint()
{
    // A reprint goes to the printer chosen now and carries no board. jobsReplacedBy never
    // withdraws anything for it, and settle never clears the last report for it.
    if (m_shutDown || !m_lastPrint)
        return;
    Print again;
    again.printer = m_choices().printer;
    again.reprint = true;
    print(*m_lastPrint, again);
}

void PrintCycle::shutdown(int timeoutMs)
{
    // The flag is set before waiting, so no run, preview or reprint starts while prints finish.
    m_shutDown = true;
    m_pagePrinter->finishPending(timeoutMs);
}
