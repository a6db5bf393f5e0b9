#include "pageprinter.h"

#include "printsystem.h"
#include "printtexts.h"
#include "reportview.h"
#include "safepath.h"

#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QPrinter>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// A print may take this long to render, plus a second for each sheet;
// beyond that its renderer is taken to be stuck.
constexpr int RenderLimitMs = 60000;
constexpr int RenderLimitPerSheetMs = 1000;

#ifndef VESK_HAVE_CUPS
// The view prints a raster image of every page; beyond 300 dpi it only
// grows in time and size, not in legibility.
constexpr int MaxRasterDpi = 300;
#endif

QString sheetsFileName(int jobId)
{
    return QStringLiteral("VeskPrinter-sheets-%1.html").arg(jobId);
}

} // namespace

struct PagePrinter::Job
{
    PrintRequest request;
    std::function<void(const PrintResult &)> done;
    QPageLayout layout;
    QVector<SheetInfo> sheetsLaidOut;
    QString sheetsFile;
    std::unique_ptr<QWebEngineView> view;
    std::unique_ptr<QTimer> renderLimit;
    std::unique_ptr<QPrinter> printer; // the QPrinter route only
    bool pdfOwed = false;              // printToPdf asked, its answer not come
    SubmitAnswer sent;                 // the print system's answer to the job
};

PagePrinter::PagePrinter(QWebEngineProfile *profile, PrintSystem *printSystem, QObject *parent)
    : QObject(parent), m_profile(profile), m_printSystem(printSystem)
{}

PagePrinter::~PagePrinter()
{
    // Views in hand may answer pending callbacks while they are destroyed;
    // those must find no job.
    auto jobs = std::move(m_jobs);
    m_jobs.clear();
    for (auto &[id, job] : jobs) {
        if (!job->sheetsFile.isEmpty())
            QFile::remove(job->sheetsFile);
    }
}

void PagePrinter::print(const PrintRequest &request, std::function<void(const PrintResult &)> done)
{
    const int jobId = m_nextJobId++;
    auto job = std::make_unique<Job>();
    job->request = request;
    job->done = std::move(done);
    m_jobs.emplace(jobId, std::move(job));
    emit started(request.printerName);

    if (request.printerName.isEmpty()) {
        // Reported from the event loop, as every other outcome is.
        QTimer::singleShot(0, this, [this, jobId] {
            finish(jobId, PrintFailure::NoPrinter, QString::fromLatin1(PrintText::NoPrinter));
        });
        return;
    }
    m_printSystem->findPaper(request.printerName, [this, jobId](const PaperAnswer &answer) {
        if (answer.failure != PrintFailure::None)
            finish(jobId, answer.failure, answer.reason);
        else
            paperFound(jobId, answer.layout);
    });
}

void PagePrinter::paperFound(int jobId, const QPageLayout &layout)
{
    auto it = m_jobs.find(jobId);
    if (it == m_jobs.end())
        return;
    Job &job = *it->second;
    job.layout = layout;

    SheetsRequest sheets = job.request.sheets;
    const QRectF area = layout.paintRect(QPageLayout::Millimeter);
    sheets.widthMm = area.width();
    sheets.heightMm = area.height();
    const SheetsDocument document = layOutSheets(sheets, job.request.keepSheet);
    job.sheetsLaidOut = document.sheets;
    if (document.sheetCount == 0) {
        // The board has every sheet already: nothing to send.
        finish(jobId, PrintFailure::None, QString());
        return;
    }

    // Written whole into the private folder, under a name of this print's own.
    QString reason;
    const QString path = safeTargetPath(job.request.folder, sheetsFileName(jobId), &reason);
    QSaveFile file(path);
    const QByteArray bytes = document.html.toLatin1();
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
        !file.commit()) {
        finish(jobId, PrintFailure::RenderFailed,
               QString::fromLatin1(PrintText::SheetsNotWritten) % QLatin1String(" (") %
                   (reason.isEmpty() ? file.errorString() : reason) % QLatin1Char(')'));
        return;
    }
    job.sheetsFile = path;

    const QUrl url = QUrl::fromLocalFile(path);
    job.view.reset(createReportView(m_profile, url));
    connect(job.view.get(), &QWebEngineView::loadFinished, this,
            [this, jobId](bool ok) { loaded(jobId, ok); });
    // Reported from the event loop: the page must not go while it tells us.
    connect(
        job.view->page(), &QWebEnginePage::renderProcessTerminated, this,
        [this, jobId] {
            finish(jobId, PrintFailure::RenderFailed,
                   QString::fromLatin1(PrintText::RendererStopped));
        },
        Qt::QueuedConnection);
    job.renderLimit = std::make_unique<QTimer>();
    job.renderLimit->setSingleShot(true);
    connect(job.renderLimit.get(), &QTimer::timeout, this, [this, jobId] {
        finish(jobId, PrintFailure::RenderFailed, QString::fromLatin1(PrintText::RenderTooSlow));
    });
    job.renderLimit->start(RenderLimitMs + RenderLimitPerSheetMs * int(job.sheetsLaidOut.size()));
    job.view->setUrl(url);
}

void PagePrinter::loaded(int jobId, bool ok)
{
    auto it = m_jobs.find(jobId);
    if (it == m_jobs.end())
        return;
    Job &job = *it->second;
    if (!ok) {
        finish(jobId, PrintFailure::RenderFailed, QString::fromLatin1(PrintText::NoPdf));
        return;
    }
    emit rendering();
#ifdef VESK_HAVE_CUPS
    job.pdfOwed = true;
    job.view->page()->printToPdf(
        [this, jobId](const QByteArray &pdf) {
            auto owed = m_owedViews.find(jobId);
            if (owed != m_owedViews.end()) {
                owed->second.release()->deleteLater();
                m_owedViews.erase(owed);
            }
            auto found = m_jobs.find(jobId);
            if (found == m_jobs.end())
                return;
            found->second->pdfOwed = false;
            if (pdf.isEmpty()) {
                finish(jobId, PrintFailure::RenderFailed, QString::fromLatin1(PrintText::NoPdf));
                return;
            }
            Job &sending = *found->second;
            SubmitRequest submit;
            submit.printer = sending.request.printerName.toUtf8();
            submit.pdf = pdf;
            submit.title = QByteArray(PrintText::JobTitle);
            if (sending.request.replacedJobs)
                submit.replaces = sending.request.replacedJobs(sending.sheetsLaidOut);
            // A job created after the failure was reported is still ours,
            // for as long as the page printer and those it reports to are.
            auto late = [self = QPointer<PagePrinter>(this), done = sending.done,
                         sheets = sending.sheetsLaidOut](const SubmitAnswer &answer) {
                if (!self)
                    return;
                PrintResult result;
                result.sheets = int(sheets.size());
                result.sheetsPrinted = sheets;
                result.job = answer.jobId;
                result.withdrawn = answer.withdrawn;
                result.late = true;
                done(result);
            };
            m_printSystem->submitPdf(
                submit, [this, jobId](const SubmitAnswer &answer) { submitted(jobId, answer); },
                late);
        },
        job.layout);
#else
    job.printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    job.printer->setPrinterName(job.request.printerName);
    job.printer->setPageLayout(job.layout);
    job.printer->setDocName(QString::fromLatin1(PrintText::JobTitle));
    if (job.printer->resolution() > MaxRasterDpi)
        job.printer->setResolution(MaxRasterDpi);
    connect(job.view.get(), &QWebEngineView::printFinished, this, [this, jobId](bool printed) {
        if (printed)
            finish(jobId, PrintFailure::None, QString());
        else
            finish(jobId, PrintFailure::Refused, QString::fromLatin1(PrintText::NotPrinted));
    });
    job.view->print(job.printer.get());
#endif
}

void PagePrinter::submitted(int jobId, const SubmitAnswer &answer)
{
    auto it = m_jobs.find(jobId);
    if (it == m_jobs.end())
        return;
    it->second->sent = answer;
    finish(jobId, answer.failure, answer.reason);
}

void PagePrinter::finish(int jobId, PrintFailure failure, const QString &reason)
{
    auto it = m_jobs.find(jobId);
    if (it == m_jobs.end())
        return;
    std::unique_ptr<Job> job = std::move(it->second);
    m_jobs.erase(it);

    if (failure != PrintFailure::None)
        qWarning(PrintText::PrintFailed, qUtf8Printable(job->request.printerName),
                 qUtf8Printable(reason));
    if (!job->sheetsFile.isEmpty())
        QFile::remove(job->sheetsFile);
    // We may be inside one of the view's own callbacks.
    if (job->view && job->pdfOwed)
        m_owedViews.emplace(jobId, std::move(job->view));
    else if (job->view)
        job->view.release()->deleteLater();
    if (job->done) {
        PrintResult result;
        result.failure = failure;
        result.reason = reason;
        if (failure == PrintFailure::None) {
            result.sheets = int(job->sheetsLaidOut.size());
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
    QEventLoop loop;
    connect(this, &PagePrinter::idle, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
}
