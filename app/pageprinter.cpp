#include "pageprinter.h"

#include <QEventLoop>
#include <QPageLayout>
#include <QPrinter>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#ifdef VESK_HAVE_CUPS
#include <cups/cups.h>
#else
#include <QPrinterInfo>
#endif

namespace {

const char *const kNoPrinter = "no printer is installed";
const char *const kUnknownPrinter = "no such printer";

#ifdef VESK_HAVE_CUPS

const char *const kJobTitle = "Vesk provisional results";
const char *const kPrinterStopped = "printer is stopped";
const char *const kNotAccepting = "printer is not accepting jobs";
const char *const kNoPdf = "the page could not be rendered as PDF";

// A job sent to a stopped queue would wait there and come out, stale, when
// the queue restarts, next to the newer pages printed meanwhile; so such a
// printer is reported as a failure and the page is tried again next run.
QString PrinterUnavailableReason(const QByteArray &printer)
{
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.constData(), nullptr);
    if (!dest)
        return QString::fromLatin1(kUnknownPrinter);
    const char *state = cupsGetOption("printer-state", dest->num_options, dest->options);
    const char *accepting =
        cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    QString reason;
    if (state && qstrcmp(state, "5") == 0)
        reason = QString::fromLatin1(kPrinterStopped);
    else if (accepting && qstrcmp(accepting, "false") == 0)
        reason = QString::fromLatin1(kNotAccepting);
    cupsFreeDests(1, dest);
    return reason;
}

QString LastCupsError()
{
    return QString::fromUtf8(cupsLastErrorString());
}

// Sends `pdf` as one job with the printer's defaults; the reason on failure,
// an empty text once the spooler has accepted the whole job.
QString SubmitPdf(const QString &printerName, const QByteArray &pdf)
{
    if (pdf.isEmpty())
        return QString::fromLatin1(kNoPdf);
    const QByteArray printer = printerName.toUtf8();
    QString reason = PrinterUnavailableReason(printer);
    if (!reason.isEmpty())
        return reason;

    const int jobId = cupsCreateJob(CUPS_HTTP_DEFAULT, printer.constData(), kJobTitle, 0, nullptr);
    if (jobId <= 0)
        return LastCupsError();
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, printer.constData(), jobId, kJobTitle, CUPS_FORMAT_PDF,
                          1) == HTTP_STATUS_CONTINUE &&
        cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData(), size_t(pdf.size())) ==
            HTTP_STATUS_CONTINUE &&
        cupsFinishDocument(CUPS_HTTP_DEFAULT, printer.constData()) == IPP_STATUS_OK)
        return QString();

    reason = LastCupsError();
    // Leave no half-sent job behind to come out later.
    cupsCancelJob2(CUPS_HTTP_DEFAULT, printer.constData(), jobId, 0);
    return reason;
}

#else

const char *const kNotPrinted = "the page could not be printed";

#endif

} // namespace

struct PagePrinter::Job
{
    std::unique_ptr<QWebEngineView> view;
    QString printerName;
    std::function<void(bool)> done;
    std::unique_ptr<QPrinter> printer; // the QPrinter route only
};

PagePrinter::PagePrinter(QObject *parent) : QObject(parent) {}

PagePrinter::~PagePrinter()
{
    // Views in hand may answer pending callbacks while they are destroyed;
    // those must find no job.
    auto jobs = std::move(m_jobs);
    m_jobs.clear();
}

void PagePrinter::print(QWebEngineView *view, const QString &printerName,
                        std::function<void(bool printed)> done)
{
    const int jobId = m_nextJobId++;
    auto job = std::make_unique<Job>();
    job->view.reset(view);
    job->printerName = printerName;
    job->done = std::move(done);
    m_jobs.emplace(jobId, std::move(job));
    emit started(printerName);

    if (printerName.isEmpty()) {
        // Reported from the event loop, as every other outcome is.
        QTimer::singleShot(0, this,
                           [this, jobId] { finish(jobId, QString::fromLatin1(kNoPrinter)); });
        return;
    }
    render(jobId);
}

#ifdef VESK_HAVE_CUPS

void PagePrinter::render(int jobId)
{
    Job &job = *m_jobs.at(jobId);
    // The printer's own default paper, orientation and margins.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(job.printerName);
    job.view->page()->printToPdf(
        [this, jobId](const QByteArray &pdf) {
            auto it = m_jobs.find(jobId);
            if (it == m_jobs.end())
                return;
            finish(jobId, SubmitPdf(it->second->printerName, pdf));
        },
        printer.pageLayout());
}

#else

void PagePrinter::render(int jobId)
{
    Job &job = *m_jobs.at(jobId);
    if (QPrinterInfo::printerInfo(job.printerName).isNull()) {
        QTimer::singleShot(0, this,
                           [this, jobId] { finish(jobId, QString::fromLatin1(kUnknownPrinter)); });
        return;
    }
    job.printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    job.printer->setPrinterName(job.printerName);
    // The view prints a raster image of every page; beyond 300 dpi it only
    // grows in time and size, not in legibility.
    if (job.printer->resolution() > 300)
        job.printer->setResolution(300);
    connect(job.view.get(), &QWebEngineView::printFinished, this, [this, jobId](bool ok) {
        finish(jobId, ok ? QString() : QString::fromLatin1(kNotPrinted));
    });
    job.view->print(job.printer.get());
}

#endif

void PagePrinter::finish(int jobId, const QString &failure)
{
    auto it = m_jobs.find(jobId);
    if (it == m_jobs.end())
        return;
    std::unique_ptr<Job> job = std::move(it->second);
    m_jobs.erase(it);

    if (!failure.isEmpty())
        qWarning("Print on printer \"%s\" failed: %s", qUtf8Printable(job->printerName),
                 qUtf8Printable(failure));
    // We are inside one of the view's own callbacks.
    job->view.release()->deleteLater();
    if (job->done)
        job->done(failure.isEmpty());
    if (m_jobs.empty())
        emit idle();
}

void PagePrinter::finishPending(int timeoutMs)
{
    if (m_jobs.empty())
        return;
    QEventLoop loop;
    connect(this, &PagePrinter::idle, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
}
