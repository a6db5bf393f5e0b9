#include "printcycle.h"

#include "printsystem.h"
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

constexpr QLatin1String NarrowTarget("narrow");
constexpr QLatin1String WideTarget("wide");

// The report file as written; nothing when it cannot be read back.
std::optional<QByteArray> reportFileBytes(const QUrl &reportUrl)
{
    QFile file(reportUrl.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

QStringList sectionKeys(const QVector<ResultSection> &sections)
{
    QStringList keys;
    for (const ResultSection &section : sections)
        keys.append(section.key);
    return keys;
}

} // namespace

PrintCycle::PrintCycle(std::function<PrintChoices()> choices, QObject *parent)
    : QObject(parent), m_choices(std::move(choices)), m_printSystem(new PrintSystem(this)),
      m_pagePrinter(new PagePrinter(m_printSystem, this))
{}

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

QString PrintCycle::boardTarget(const QString &printer, bool narrow)
{
    // The board's memory is kept per printer and format.
    return printer % QLatin1Char('\n') % (narrow ? NarrowTarget : WideTarget);
}

std::optional<PrintCycle::Page> PrintCycle::makePage(const PrintChoices &choices)
{
    CVeskResultReader reader;
    if (!m_workFolder.isEmpty())
        reader.setWorkFolder(m_workFolder);
    const bool written = reader.CreateReport(choices.narrow);
    if (!reader.competitionFolder().isEmpty()) {
        m_competitionTitle = reader.competitionTitle();
        m_competitionFolder = reader.competitionFolder();
    }
    if (!written) {
        RunOutcome failed = outcome(RunOutcome::Kind::ReportFailed);
        failed.problem = reader.problem();
        failed.reason = failed.problem.detail;
        emit finished(failed);
        return std::nullopt;
    }
    const std::optional<QByteArray> report = reportFileBytes(reader.m_url);
    if (!report) {
        qWarning() << CycleText::LoadFailed;
        emit finished(outcome(RunOutcome::Kind::LoadFailed));
        return std::nullopt;
    }
    emit resultsRead({reader.competitionTitle(), reader.competitionSubtitle(), reader.sections(),
                      *report, QDateTime::currentDateTime()});

    Page page;
    page.report = *report;
    page.rows = choices.rows;
    page.sheets.title = reader.competitionTitle();
    page.sheets.subtitle = reader.competitionSubtitle();
    page.sheets.narrow = choices.narrow;
    page.sheets.sections = chooseRows(reader.sections(), choices.rows);
    page.sheets.sectionPerSheet = choices.changedOnly;
    return page;
}

void PrintCycle::run()
{
    if (m_shutDown)
        return;
    const PrintChoices choices = m_choices();
    std::optional<Page> page = makePage(choices);
    if (!page)
        return;
    if (choices.changedOnly) {
        printChangedClasses(*page, choices.printer, choices.rule);
        return;
    }
    if (page->report == m_lastPrintedReport && page->rows == m_lastPrintedRows) {
        reportNoChange();
        return;
    }
    // Remembered at once, so that a run while this page is still printing
    // compares with it; forgotten again if the print fails.
    m_lastPrintedReport = page->report;
    m_lastPrintedRows = page->rows;
    const QByteArray report = page->report;
    print(*page, choices.printer, [this, report](const PrintResult &result) {
        if (!result.printed() && m_lastPrintedReport == report)
            m_lastPrintedReport.clear();
    });
}

void PrintCycle::printChangedClasses(Page page, const QString &printer, const ChangeRule &rule)
{
    const QString target = boardTarget(printer, page.sheets.narrow);
    const PrintedClasses::Plan plan =
        m_printedClasses.plan(target, page.sheets.sections, QDateTime::currentDateTime(), rule);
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
    page.sheets.sections = plan.due;
    m_printedClasses.printing(target, plan);
    print(
        page, printer,
        [this, target, plan](const PrintResult &result) {
            m_printedClasses.printed(target, plan, result.printed(), result.sheetsPrinted);
        },
        false,
        [this, target, plan](const SheetInfo &sheet) {
            return !m_printedClasses.onBoard(target, plan, sheet);
        });
}

void PrintCycle::print(const Page &page, const QString &printer,
                       std::function<void(const PrintResult &)> settled, bool reprint,
                       SheetFilter keepSheet)
{
    m_lastPrint = page;
    PrintRequest request{printer, page.sheets, std::move(keepSheet)};
    request.sheets.printedAt = QDateTime::currentDateTime();
    m_pagePrinter->print(request, [this, page, printer, settled,
                                   reprint](const PrintResult &result) {
        settled(result);
        if (result.printed() && result.sheetsPrinted.isEmpty()) {
            // Every sheet of the changed classes is on the board already.
            reportNoChange();
            return;
        }
        RunOutcome printed =
            outcome(result.printed() ? RunOutcome::Kind::Printed : RunOutcome::Kind::PrintFailed);
        printed.reprint = reprint;
        printed.printer = printer;
        printed.sheets = int(result.sheetsPrinted.size());
        printed.printFailure = result.failure;
        printed.reason = result.reason;
        if (page.sheets.sectionPerSheet)
            printed.classes = sectionKeys(page.sheets.sections);
        emit finished(printed);
    });
}

void PrintCycle::preview(std::function<void(const SheetsPreview &)> done)
{
    if (m_shutDown)
        return;
    const PrintChoices choices = m_choices();
    std::optional<Page> page = makePage(choices);
    if (!page)
        return;
    PrintRequest request{choices.printer, page->sheets, {}};
    request.sheets.printedAt = QDateTime::currentDateTime();
    if (choices.changedOnly) {
        // Planned on a copy: a look at the sheets changes nothing the
        // board's memory holds.
        PrintedClasses memory = m_printedClasses;
        const QString target = boardTarget(choices.printer, page->sheets.narrow);
        const PrintedClasses::Plan plan =
            memory.plan(target, page->sheets.sections, QDateTime::currentDateTime(), choices.rule);
        request.sheets.sections = plan.due;
        request.keepSheet = [memory, target, plan](const SheetInfo &sheet) {
            return !memory.onBoard(target, plan, sheet);
        };
    }
    m_pagePrinter->preview(request, std::move(done));
}

void PrintCycle::reprint()
{
    if (m_shutDown || !m_lastPrint)
        return;
    print(
        *m_lastPrint, m_choices().printer, [](const PrintResult &) {}, true);
}

void PrintCycle::shutdown(int timeoutMs)
{
    m_shutDown = true;
    m_pagePrinter->finishPending(timeoutMs);
}
