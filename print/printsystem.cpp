#include "printsystem.h"

#include "printtexts.h"

#include <QMarginsF>
#include <QMetaObject>
#include <QPageSize>
#include <QPointer>
#include <QSizeF>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <future>
#include <memory>

#ifdef VESK_HAVE_CUPS
#include <cups/cups.h>
#else
#include <QPrinterInfo>
#endif

namespace {

// What a printer that names no paper of its own gets.
QPageLayout fallbackLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                       QPageLayout::Millimeter);
}

#ifdef VESK_HAVE_CUPS

// How long the worker waits for the scheduler: to connect, and for each
// answer. Shorter than the caller's limit, so a hung scheduler frees the
// worker soon after the caller has given up on it.
constexpr int ConnectLimitMs = 5000;
constexpr double AnswerLimitSeconds = 15.0;

// CUPS measures paper in hundredths of a millimetre.
constexpr double CupsUnitsPerMm = 100.0;

struct Connection
{
    http_t *http = nullptr;
    ~Connection()
    {
        if (http)
            httpClose(http);
    }
};

// A connection of the worker's own, with time limits; empty when the
// scheduler cannot be reached.
bool connectToScheduler(Connection &connection)
{
    connection.http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                   ConnectLimitMs, nullptr);
    if (!connection.http)
        return false;
    // Returning 0 from the callback gives up on an answer that does not come.
    httpSetTimeout(
        connection.http, AnswerLimitSeconds, [](http_t *, void *) { return 0; }, nullptr);
    return true;
}

QString lastCupsError()
{
    return QString::fromUtf8(cupsLastErrorString());
}

bool schedulerSilent()
{
    const ipp_status_t status = cupsLastError();
    return status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL;
}

PrinterList listPrintersNow()
{
    PrinterList list;
    Connection connection;
    if (!connectToScheduler(connection)) {
        list.failure = QString::fromLatin1(PrintText::NoScheduler);
        return list;
    }
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(connection.http, &dests);
    if (count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
        list.failure = lastCupsError();
        return list;
    }
    list.answered = true;
    for (int i = 0; i < count; ++i) {
        if (!dests[i].instance)
            list.names.append(QString::fromUtf8(dests[i].name));
    }
    cupsFreeDests(count, dests);
    return list;
}

// A connection to the scheduler and one printer it knows, both let go at
// the end of the scope.
struct Destination
{
    Connection connection;
    cups_dest_t *dest = nullptr;
    ~Destination()
    {
        if (dest)
            cupsFreeDests(1, dest);
    }
};

// Connects and finds the named printer; false, with `failure` and
// `reason` saying why, when either cannot be done.
bool reachPrinter(const QByteArray &printer, Destination &destination, PrintFailure *failure,
                  QString *reason)
{
    if (!connectToScheduler(destination.connection)) {
        *failure = PrintFailure::PrintSystemSilent;
        *reason = QString::fromLatin1(PrintText::NoScheduler);
        return false;
    }
    destination.dest = cupsGetNamedDest(destination.connection.http, printer.constData(), nullptr);
    if (destination.dest)
        return true;
    if (schedulerSilent()) {
        *failure = PrintFailure::PrintSystemSilent;
        *reason = QString::fromLatin1(PrintText::SchedulerSilent);
    } else {
        *failure = PrintFailure::UnknownPrinter;
        *reason = QString::fromLatin1(PrintText::UnknownPrinter);
    }
    return false;
}

// The printer's own default paper by name ("media-default"). Asked for
// directly: libcups's own default falls back to US Letter whenever the
// queue's options leave the paper unsaid, which a driver file's default does.
QByteArray defaultMediaName(http_t *http, cups_dest_t *dest)
{
    const char *uri = cupsGetOption("printer-uri-supported", dest->num_options, dest->options);
    if (!uri)
        return QByteArray();
    ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "media-default");
    ipp_t *response = cupsDoRequest(http, request, "/");
    QByteArray name;
    if (ipp_attribute_t *attribute = ippFindAttribute(response, "media-default", IPP_TAG_ZERO))
        name = ippGetString(attribute, 0, nullptr);
    ippDelete(response);
    return name;
}

PaperAnswer findPaperNow(const QByteArray &printer)
{
    PaperAnswer answer;
    Destination destination;
    if (!reachPrinter(printer, destination, &answer.failure, &answer.reason))
        return answer;
    http_t *http = destination.connection.http;
    cups_dest_t *dest = destination.dest;

    answer.layout = fallbackLayout();
    cups_dinfo_t *info = cupsCopyDestInfo(http, dest);
    cups_size_t size{};
    const QByteArray media = defaultMediaName(http, dest);
    const bool found =
        info && ((!media.isEmpty() && cupsGetDestMediaByName(http, dest, info, media.constData(),
                                                             CUPS_MEDIA_FLAGS_DEFAULT, &size)) ||
                 cupsGetDestMediaDefault(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &size));
    if (found && size.width > 0 && size.length > 0) {
        const QSizeF paper(size.width / CupsUnitsPerMm, size.length / CupsUnitsPerMm);
        const QMarginsF margins(size.left / CupsUnitsPerMm, size.top / CupsUnitsPerMm,
                                size.right / CupsUnitsPerMm, size.bottom / CupsUnitsPerMm);
        answer.layout =
            QPageLayout(QPageSize(paper, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                        QPageLayout::Portrait, margins, QPageLayout::Millimeter);
    }
    if (info)
        cupsFreeDestInfo(info);
    return answer;
}

SubmitAnswer submitNow(const QByteArray &printer, const QByteArray &pdf, const QByteArray &title)
{
    SubmitAnswer answer;
    Destination destination;
    if (!reachPrinter(printer, destination, &answer.failure, &answer.reason))
        return answer;
    http_t *http = destination.connection.http;
    const cups_dest_t *dest = destination.dest;
    // A job sent to a stopped queue would wait there and come out, stale,
    // when the queue restarts, next to the newer pages printed meanwhile.
    const char *state = cupsGetOption("printer-state", dest->num_options, dest->options);
    const char *accepting =
        cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    if (state && qstrcmp(state, "5") == 0) {
        answer.failure = PrintFailure::PrinterStopped;
        answer.reason = QString::fromLatin1(PrintText::PrinterStopped);
    } else if (accepting && qstrcmp(accepting, "false") == 0) {
        answer.failure = PrintFailure::NotAccepting;
        answer.reason = QString::fromLatin1(PrintText::NotAccepting);
    }
    if (answer.failure != PrintFailure::None)
        return answer;

    const int jobId = cupsCreateJob(http, printer.constData(), title.constData(), 0, nullptr);
    if (jobId > 0 &&
        cupsStartDocument(http, printer.constData(), jobId, title.constData(), CUPS_FORMAT_PDF,
                          1) == HTTP_STATUS_CONTINUE &&
        cupsWriteRequestData(http, pdf.constData(), size_t(pdf.size())) == HTTP_STATUS_CONTINUE &&
        cupsFinishDocument(http, printer.constData()) == IPP_STATUS_OK)
        return answer;

    answer.failure = schedulerSilent() ? PrintFailure::PrintSystemSilent : PrintFailure::Refused;
    answer.reason = lastCupsError();
    // Leave no half-sent job behind to come out later.
    if (jobId > 0)
        cupsCancelJob2(http, printer.constData(), jobId, 0);
    return answer;
}

#else

PrinterList listPrintersNow()
{
    PrinterList list;
    list.answered = true;
    list.names = QPrinterInfo::availablePrinterNames();
    return list;
}

PaperAnswer findPaperNow(const QByteArray &printer)
{
    PaperAnswer answer;
    const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromUtf8(printer));
    if (info.isNull()) {
        answer.failure = PrintFailure::UnknownPrinter;
        answer.reason = QString::fromLatin1(PrintText::UnknownPrinter);
        return answer;
    }
    answer.layout = fallbackLayout();
    if (info.defaultPageSize().isValid())
        answer.layout.setPageSize(info.defaultPageSize());
    return answer;
}

// Pages are printed through a QPrinter here; nothing is ever submitted.
SubmitAnswer submitNow(const QByteArray &, const QByteArray &, const QByteArray &)
{
    return {PrintFailure::Refused, QString::fromLatin1(PrintText::NotPrinted)};
}

#endif

} // namespace

PrintSystem::PrintSystem(QObject *parent)
    : QObject(parent), m_thread(new QThread), m_worker(new QObject)
{
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
}

PrintSystem::~PrintSystem()
{
    m_thread->quit();
    // The worker's connections give up within their own limits.
    if (m_thread->wait(AnswerLimitMs)) {
        delete m_thread;
        return;
    }
    // Still stuck: leave the thread to end with the program rather than
    // wait on it any longer.
    qWarning("%s", PrintText::SchedulerSilent);
}

template<typename Answer>
void PrintSystem::request(std::function<Answer()> work, std::function<void(const Answer &)> done,
                          Answer silent)
{
    const int id = m_nextRequest++;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    m_pending.emplace(id, timer);

    // Called on this object's thread with whichever answer comes first.
    auto deliver = [this, id, done](const Answer &answer) {
        auto it = m_pending.find(id);
        if (it == m_pending.end())
            return;
        it->second->deleteLater();
        m_pending.erase(it);
        done(answer);
    };
    connect(timer, &QTimer::timeout, this, [deliver, silent] { deliver(silent); });
    timer->start(AnswerLimitMs);

    QPointer<PrintSystem> self(this);
    QMetaObject::invokeMethod(
        m_worker,
        [work, deliver, self] {
            const Answer answer = work();
            QMetaObject::invokeMethod(
                self.data(),
                [deliver, answer, self] {
                    if (self)
                        deliver(answer);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void PrintSystem::listPrinters(std::function<void(const PrinterList &)> done)
{
    PrinterList silent;
    silent.failure = QString::fromLatin1(PrintText::SchedulerSilent);
    request<PrinterList>(&listPrintersNow, std::move(done), silent);
}

PrinterList PrintSystem::waitForPrinters(int limitMs)
{
    auto answer = std::make_shared<std::promise<PrinterList>>();
    std::future<PrinterList> future = answer->get_future();
    QMetaObject::invokeMethod(
        m_worker, [answer] { answer->set_value(listPrintersNow()); }, Qt::QueuedConnection);
    if (future.wait_for(std::chrono::milliseconds(limitMs)) == std::future_status::ready)
        return future.get();
    PrinterList silent;
    silent.failure = QString::fromLatin1(PrintText::SchedulerSilent);
    return silent;
}

void PrintSystem::findPaper(const QString &printer, std::function<void(const PaperAnswer &)> done)
{
    const QByteArray name = printer.toUtf8();
    PaperAnswer silent;
    silent.failure = PrintFailure::PrintSystemSilent;
    silent.reason = QString::fromLatin1(PrintText::SchedulerSilent);
    request<PaperAnswer>([name] { return findPaperNow(name); }, std::move(done), silent);
}

void PrintSystem::submitPdf(const QString &printer, const QByteArray &pdf, const QString &title,
                            std::function<void(const SubmitAnswer &)> done)
{
    const QByteArray name = printer.toUtf8();
    const QByteArray jobTitle = title.toUtf8();
    SubmitAnswer silent{PrintFailure::PrintSystemSilent,
                        QString::fromLatin1(PrintText::SchedulerSilent)};
    request<SubmitAnswer>([name, pdf, jobTitle] { return submitNow(name, pdf, jobTitle); },
                          std::move(done), silent);
}
