/*
 * Turns a print request into sheets on paper and reports one PrintResult through the request's
 * callback. It asks the print system for the printer's paper, lays the sheets out on the printable
 * area, then renders them. Each print gets an internal number and a Job that lives in m_jobs until
 * finish. Every later answer looks the job up by that number, so an answer for a finished job is
 * dropped. With CUPS the sheets go as a PDF through PrintSystem::submitPdf; without it they are
 * painted onto a QPrinter. preview shares the layout step without keeping a job. idle is emitted
 * when the last job finishes, and finishPending waits for that signal.
 */
#include "pageprinter.h"

#include "printsystem.h"
#include "printtexts.h"
#include "sheetpainter.h"

#include <QEventLoop>
#include <QPointer>
#include <QPrinter>
#include <QTimer>

namespace {

// Paper sizes in reasons are given to a tenth of a millimetre.
QString millimetres(double value)
{
    // For example, 209.98 becomes 2099.8, rounds to 2100, and is shown as "210".
    return QString::number(qRound(value * 10) / 10.0);
}

// Why the printer's paper cannot take a results sheet; empty when it can.
QString unusablePaper(const QPageLayout &paper, const SheetsDocument &document)
{
    const QRectF area = paper.paintRect(QPageLayout::Point);
    // The negated comparisons also reject a NaN width or height.
    if (!(area.width() > 0) || !(area.height() > 0))
        return QString::fromUtf8(PrintText::NoPrintableArea);
    // The reason gives the full paper size, not the printable area.
    if (document.paperTooSmall) {
        const QSizeF size = paper.fullRect(QPageLayout::Millimeter).size();
        return QString::fromUtf8(PrintText::PaperTooSmall)
            .arg(millimetres(size.width()), millimetres(size.height()));
    }
    return QString();
}

} // namespace

struct PagePrinter::Job
{
    PrintRequest request;
    std::function<void(const PrintResult &)> done;
    QVector<SheetInfo> sheetsLaidOut;
    SubmitAnswer sent; // the print system's answer to the job
};

PagePrinter::PagePrinter(PrintSystem *printSystem, QObject *parent)
    : QObject(parent), m_printSystem(printSystem)
{}

PagePrinter::~PagePrinter() = default;

void PagePrinter::print(const PrintRequest &request, std::function<void(const PrintResult &)> done)
{
    // These numbers are internal keys, not the print system's job numbers.
    const int jobId = m_nextJobId++;
    auto job = std::make_unique<Job>();
    job->request = request;
    job->done = std::move(done);
    m_jobs.emplace(jobId, std::move(job));
    layOut(request, [this, jobId](const SheetsPreview &laidOut) {
        if (laidOut.failure != PrintFailure::None)
            finish(jobId, laidOut.failure, laidOut.reason);
        else
            paint(jobId, laidOut);
    });
    // Told once its paper has been asked for, so that a print started by
    // whoever listens comes after this one.
    emit started(request.printerName);
}

void PagePrinter::preview(const PrintRequest &request,
                          std::function<void(const SheetsPreview &)> done)
{
    layOut(request, std::move(done));
}

void PagePrinter::layOut(const PrintRequest &request,
                         std::function<void(const SheetsPreview &)> done)
{
    if (request.printerName.isEmpty()) {
        // Reported from the event loop, as every other outcome is.
        QTimer::singleShot(0, this, [done] {
            // Uses the failure, the reason and two empty fields. The callback is queued, so done
            // never runs before layOut returns.
            done({PrintFailure::NoPrinter, QString::fromLatin1(PrintText::NoPrinter), {}, {}});
        });
        return;
    }
    const QPointer<PagePrinter> self(this);
    m_printSystem->findPaper(request.printerName, [self, request, done](const PaperAnswer &answer) {
        if (!self)
            return;
        SheetsPreview laidOut;
        laidOut.failure = answer.failure;
        laidOut.reason = answer.reason;
        laidOut.paper = answer.layout;
        if (answer.failure == PrintFailure::None) {
            SheetsRequest sheets = request.sheets;
            // The sheets are laid out in points on the printable area of the printer's paper.
            sheets.area = answer.layout.paintRect(QPageLayout::Point).size();
            laidOut.document = layOutSheets(sheets, request.keepSheet);
            laidOut.reason = unusablePaper(answer.layout, laidOut.document);
            if (!laidOut.reason.isEmpty()) {
                laidOut.failure = PrintFailure::PaperUnusable;
                // Unusable paper leaves no sheets, so a preview shows nothing to print and a print
                // finishes with PaperUnusable.
                laidOut.document.sheets.clear();
            }
        }
        done(laidOut);
    });
}

void PagePrinter::paint(int jobId, const SheetsPreview &laidOut)
{
    auto it = m_jobs.find(jobId);
    if (it == m_jobs.end())
        return;
    Job &job = *it->second;
    job.sheetsLaidOut = laidOut.document.sheetInfos();
    if (job.sheetsLaidOut.isEmpty()) {
        // The board has every sheet already: nothing to send.
        finish(jobId, PrintFailure::None, QString());
        return;
    }
    const QString title = QString::fromLatin1(PrintText::JobTitle);
#ifdef VESK_HAVE_CUPS
    // An empty PDF fails the job as RenderFailed before anything reaches the print system.
    const QByteArray pdf = sheetsPdf(laidOut.document, laidOut.paper, title);
    if (pdf.isEmpty()) {
        finish(jobId, PrintFailure::RenderFailed, QString::fromLatin1(PrintText::NoPdf));
        return;
    }
    SubmitRequest submit;
    submit.printer = job.request.printerName.toUtf8();
    submit.pdf = pdf;
    submit.title = title.toUtf8();
    // replacedJobs is optional; given the sheets just laid out, it names the earlier jobs this one
    // replaces.
    if (job.request.replacedJobs)
        submit.replaces = job.request.replacedJobs(job.sheetsLaidOut);
    // A job created after the failure was reported is still ours, for as
    // long as the page printer and those it reports to are.
    auto late = [self = QPointer<PagePrinter>(this), done = job.done,
                 sheets = job.sheetsLaidOut](const SubmitAnswer &answer) {
        if (!self)
            return;
        PrintResult result;
        result.sheetsPrinted = sheets;
        result.job = answer.jobId;
        result.withdrawn = answer.withdrawn;
        // A late result carries the sheets, the job number and the withdrawn jobs, and is marked
        // late.
        result.late = true;
        done(result);
    };
    // The first callback finishes the job on the normal answer; the second is the late one defined
    // above.
    m_printSystem->submitPdf(
        submit, [this, jobId](const SubmitAnswer &answer) { submitted(jobId, answer); }, late);
#else
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(job.request.printerName);
    printer.setPageLayout(laidOut.paper);
    printer.setDocName(title);
    // paintSheets' result alone decides success; no job number is ever known here.
    if (paintSheets(laidOut.document, &printer))
        finish(jobId, PrintFailure::None, QString());
    else
        finish(jobId, PrintFailure::Refused, QString::fromLatin1(PrintText::NotPrinted));
#endif
}

void PagePrinter::submitted(int jobId, const SubmitAnswer &answer)
{
    auto it = m_jobs.find(jobId);
    if (it == m_jobs.end())
        return;
    // Stored so that finish can report the job number and the withdrawn jobs.
    it->second->sent = answer;
    finish(jobId, answer.failure, answer.reason);
}

void PagePrinter::finish(int jobId, PrintFailure failure, const QString &reason)
{
    auto it = m_jobs.find(jobId);
    if (it == m_jobs.end())
        return;
    // The job is taken out of m_jobs before done runs, so a print started from done gets a map
    // without this job.
    std::unique_ptr<Job> job = std::move(it->second);
    m_jobs.erase(it);

    if (failure != PrintFailure::None)
        qWarning(PrintText::PrintFailed, qUtf8Printable(job->request.printerName),
                 qUtf8Printable(reason));
    if (job->done) {
        PrintResult result;
        result.failure = failure;
        result.reason = reason;
        // Sheets and job number are reported only on success. Withdrawn jobs are always reported,
        // since they may have been cancelled before a later step failed.
        if (failure == PrintFailure::None) {
            result.sheetsPrinted = job->sheetsLaidOut;
            result.job = job->sent.jobId;
        }
        result.withdrawn = job->sent.withdrawn;
        job->done(result);
    }
    if (m_jobs.empty())
        emit idle();
}

void PagePrinter::finishPending(int timeoutMs)
{
    if (m_jobs.empty())
        return;
    // Runs a nested event loop until idle or the timeout, whichever comes first; the answers still
    // due arrive through it.
    QEventLoop loop;
    connect(this, &PagePrinter::idle, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
}
