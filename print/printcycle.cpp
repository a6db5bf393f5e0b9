#include "printcycle.h"

#include "printsystem.h"
#include "reportview.h"
#include "veskresultreader.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

namespace CycleText {
constexpr char LoadFailed[] = "Load of local web page failed";
constexpr char NoChange[] = "Skipped write to printer, no change in results";
constexpr char HeldBack[] = "Skipped write to printer, changed classes wait for the rule:";
} // namespace CycleText

constexpr QLatin1String NarrowTarget("narrow");
constexpr QLatin1String WideTarget("wide");

// The report file as written; empty when it cannot be read, which then
// matches no page printed.
QByteArray reportFileBytes(const QUrl &reportUrl)
{
    QFile file(reportUrl.toLocalFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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
    : QObject(parent), m_choices(std::move(choices)), m_profile(createReportProfile(this)),
      m_printSystem(new PrintSystem(this)),
      m_pagePrinter(new PagePrinter(m_profile, m_printSystem, this))
{}

PrintCycle::~PrintCycle()
{
    m_webView.reset();
    // Views, those being printed too, must be gone before their profile.
    delete m_pagePrinter;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

RunOutcome PrintCycle::outcome(RunOutcome::Kind kind) const
{
    RunOutcome result;
    result.kind = kind;
    result.time = QDateTime::currentDateTime();
    result.competitionTitle = m_competitionTitle;
    result.competitionFolder = m_competitionFolder;
    return result;
}

void PrintCycle::run()
{
    if (m_shutDown)
        return;
    const PrintChoices choices = m_choices();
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
        return;
    }

    // Only the newest run is printed: an earlier page still loading, or
    // still being read back, is dropped with its view.
    m_webView.reset();
    Page page;
    page.sheets.title = reader.competitionTitle();
    page.sheets.subtitle = reader.competitionSubtitle();
    page.sheets.narrow = choices.narrow;
    page.sheets.sections = reader.sections();
    page.sheets.sectionPerSheet = choices.changedOnly;
    page.folder = QFileInfo(reader.m_url.toLocalFile()).path();

    if (choices.changedOnly) {
        printChangedClasses(page, choices.printer, choices.rule);
        return;
    }

    // Loading a page costs the web engine time and some memory it never
    // returns; the same report file would only make the same page again.
    page.report = reportFileBytes(reader.m_url);
    if (!m_lastPrintedReport.isEmpty() && page.report == m_lastPrintedReport) {
        qWarning() << CycleText::NoChange;
        emit finished(outcome(RunOutcome::Kind::Unchanged));
        return;
    }
    m_loading = page;
    m_webView.reset(createReportView(m_profile, reader.m_url));
    connect(m_webView.get(), &QWebEngineView::loadFinished, this, &PrintCycle::finishedLoading);
    m_webView->setUrl(reader.m_url);
}

void PrintCycle::finishedLoading(bool ok)
{
    if (!m_webView || sender() != m_webView.get())
        return;
    if (!ok) {
        qWarning() << CycleText::LoadFailed;
        m_webView.release()->deleteLater();
        emit finished(outcome(RunOutcome::Kind::LoadFailed));
        return;
    }
    const QPointer<QWebEngineView> view = m_webView.get();
    m_webView->page()->toHtml([this, view](const QString &html) {
        // A later run may have dropped this view meanwhile.
        if (view && view == m_webView.get())
            printIfChanged(html);
    });
}

void PrintCycle::printIfChanged(const QString &html)
{
    // Called back by the view's own page, so the view goes only later.
    m_webView.release()->deleteLater();
    if (html == m_lastPrintedHtml) {
        qWarning() << CycleText::NoChange;
        emit finished(outcome(RunOutcome::Kind::Unchanged));
        return;
    }
    // Remembered at once, so that a run while this page is still printing
    // compares with it; forgotten again if the print fails.
    m_lastPrintedHtml = html;
    m_lastPrintedReport = m_loading.report;
    print(m_loading, m_choices().printer, [this, html](const PrintResult &result) {
        if (!result.printed() && m_lastPrintedHtml == html) {
            m_lastPrintedHtml.clear();
            m_lastPrintedReport.clear();
        }
    });
}

void PrintCycle::printChangedClasses(Page page, const QString &printer, const ChangeRule &rule)
{
    // The board's memory is kept per printer and format.
    const QString target =
        printer % QLatin1Char('\n') % (page.sheets.narrow ? NarrowTarget : WideTarget);
    const PrintedClasses::Plan plan =
        m_printedClasses.plan(target, page.sheets.sections, QDateTime::currentDateTime(), rule);
    if (plan.due.isEmpty()) {
        if (plan.heldBack.isEmpty()) {
            qWarning() << CycleText::NoChange;
            emit finished(outcome(RunOutcome::Kind::Unchanged));
        } else {
            qWarning() << CycleText::HeldBack << plan.heldBack;
            RunOutcome held = outcome(RunOutcome::Kind::HeldBack);
            held.heldClasses = plan.heldBack;
            emit finished(held);
        }
        return;
    }
    page.sheets.sections = plan.due;
    page.heldBack = plan.heldBack;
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
    PrintRequest request{printer, page.sheets, page.folder, std::move(keepSheet)};
    request.sheets.printedAt = QDateTime::currentDateTime();
    m_pagePrinter->print(request, [this, page, printer, settled,
                                   reprint](const PrintResult &result) {
        settled(result);
        if (result.printed() && result.sheets == 0) {
            // Every sheet of the changed classes is on the board already.
            qWarning() << CycleText::NoChange;
            emit finished(outcome(RunOutcome::Kind::Unchanged));
            return;
        }
        RunOutcome printed =
            outcome(result.printed() ? RunOutcome::Kind::Printed : RunOutcome::Kind::PrintFailed);
        printed.reprint = reprint;
        printed.printer = printer;
        printed.sheets = result.sheets;
        printed.printFailure = result.failure;
        printed.reason = result.reason;
        if (page.sheets.sectionPerSheet)
            printed.classes = sectionKeys(page.sheets.sections);
        printed.heldClasses = page.heldBack;
        emit finished(printed);
    });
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
    m_webView.reset();
    m_pagePrinter->finishPending(timeoutMs);
}
