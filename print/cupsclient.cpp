/*
 * Answers the print worker's questions through libcups when VESK_HAVE_CUPS is defined, and through
 * QPrinterInfo and QPrinter otherwise. Each public call makes its own Connection or Destination on
 * the stack, whose destructors close the connection and free the printer on every return path. The
 * helpers send one IPP request each over that connection. The caller's Answered callback runs
 * after each reply, so a timer it restarts measures only the time the scheduler stays silent.
 * After a failed call, cupsLastError splits a silent scheduler from a refusal or an unknown
 * printer.
 */
#include "cupsclient.h"

#include "printtexts.h"

#include <QMarginsF>
#include <QPageSize>
#include <QSizeF>

#ifdef VESK_HAVE_CUPS
#include <cups/cups.h>
#else
#include <QPrinterInfo>
#endif

namespace {

// What a printer that names no paper of its own gets.
QPageLayout fallbackLayout()
{
    // A4 in portrait, with 10 mm margins on every side.
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                       QPageLayout::Millimeter);
}

#ifdef VESK_HAVE_CUPS

// How long the worker waits for the scheduler: to connect, and for each
// answer. Shorter than the window's limit per answer, so the worker gives
// up on a hung scheduler before the window does.
constexpr int ConnectLimitMs = 5000;
// The connect limit is 5 s and the limit per answer is 15 s; each connection is made blocking.
constexpr double AnswerLimitSeconds = 15.0;

// CUPS measures paper in hundredths of a millimetre.
constexpr double CupsUnitsPerMm = 100.0;

// Reasons a job or printer gives that say nothing the user can act on.
bool worthShowing(const char *reason)
{
    // Compared exactly, so any keyword not listed here, such as one with a "-warning" suffix, is
    // shown.
    static const char *const routine[] = {"none",
                                          "job-queued",
                                          "job-printing",
                                          "job-incoming",
                                          "job-completed-successfully",
                                          "processing-to-stop-point",
                                          "job-data-insufficient"};
    for (const char *known : routine) {
        if (qstrcmp(reason, known) == 0)
            return false;
    }
    return true;
}

QString joinedReasons(ipp_t *response, const char *name)
{
    QStringList reasons;
    ipp_attribute_t *attribute = ippFindAttribute(response, name, IPP_TAG_KEYWORD);
    // With no such attribute the loop does not run and the result is an empty string; null entries
    // are skipped.
    for (int i = 0; attribute && i < ippGetCount(attribute); ++i) {
        const char *reason = ippGetString(attribute, i, nullptr);
        if (reason && worthShowing(reason))
            reasons.append(QString::fromUtf8(reason));
    }
    return reasons.join(QStringLiteral(", "));
}

struct Connection
{
    http_t *http = nullptr;
    ~Connection()
    {
        if (http)
            httpClose(http);
    }
};

bool connectToScheduler(Connection &connection, const CupsClient::Answered &answered)
{
    // Uses the scheduler address, port and encryption that libcups is configured with, over IPv4
    // or IPv6, and waits in blocking mode up to ConnectLimitMs.
    connection.http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                   ConnectLimitMs, nullptr);
    if (!connection.http)
        return false;
    // Returning 0 from the callback gives up on an answer that does not come.
    httpSetTimeout(
        connection.http, AnswerLimitSeconds, [](http_t *, void *) { return 0; }, nullptr);
    // A successful connection counts as an answer, so the caller's per-answer limit starts over.
    answered();
    return true;
}

QString lastCupsError()
{
    return QString::fromUtf8(cupsLastErrorString());
}

// Reads the status of the last libcups call on this thread. Service unavailable or an internal
// error counts as a silent scheduler; any other error counts as a refusal.
bool schedulerSilent()
{
    const ipp_status_t status = cupsLastError();
    return status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL;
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
bool reachPrinter(const QByteArray &printer, Destination &destination,
                  const CupsClient::Answered &answered, PrintFailure *failure, QString *reason)
{
    // Failing to connect is reported as a silent print system, never as an unknown printer.
    if (!connectToScheduler(destination.connection, answered)) {
        *failure = PrintFailure::PrintSystemSilent;
        *reason = QString::fromLatin1(PrintText::NoScheduler);
        return false;
    }
    // A null printer is told apart by the status it leaves: silent scheduler or unknown name.
    destination.dest = cupsGetNamedDest(destination.connection.http, printer.constData(), nullptr);
    if (destination.dest) {
        answered();
        return true;
    }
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
    // Without the printer's URI the name stays empty, and findPaper falls back to libcups's own
    // default.
    const char *uri = cupsGetOption("printer-uri-supported", dest->num_options, dest->options);
    if (!uri)
        return QByteArray();
    ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "media-default");
    // cupsDoRequest takes the request and frees it; only the response is deleted here.
    ipp_t *response = cupsDoRequest(http, request, "/");
    QByteArray name;
    if (ipp_attribute_t *attribute = ippFindAttribute(response, "media-default", IPP_TAG_ZERO))
        name = ippGetString(attribute, 0, nullptr);
    ippDelete(response);
    return name;
}

// A request about one job of ours, by its number.
ipp_t *jobRequest(ipp_op_t operation, int jobId)
{
    ipp_t *request = ippNewRequest(operation);
    char uri[HTTP_MAX_URI];
    // Builds the job's URI with the path "/jobs/<number>", for example "/jobs/42" for job 42.
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", 0,
                     "/jobs/%d", jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    // The current user is named, so the scheduler treats the job as one of the user's own.
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    return request;
}

// One request whose answer is only its status.
bool jobOperation(http_t *http, ipp_op_t operation, int jobId)
{
    ippDelete(cupsDoRequest(http, jobRequest(operation, jobId), "/jobs/"));
    // IPP_STATUS_OK_EVENTS_COMPLETE is the highest successful status, so every successful status
    // counts as done.
    return cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

JobStatus askJob(http_t *http, int jobId)
{
    ipp_t *request = jobRequest(IPP_OP_GET_JOB_ATTRIBUTES, jobId);
    static const char *const wanted[] = {"job-state", "job-state-reasons"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr,
                  wanted);
    ipp_t *response = cupsDoRequest(http, request, "/");
    JobStatus status;
    status.jobId = jobId;
    // An unknown job is Gone. Any other error leaves no job-state, so the status stays at its
    // default Waiting with no reasons.
    if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
        status.state = JobState::Gone;
    } else if (ipp_attribute_t *state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM)) {
        switch (ippGetInteger(state, 0)) {
        case IPP_JSTATE_PROCESSING:
            status.state = JobState::Printing;
            break;
        case IPP_JSTATE_STOPPED:
            status.state = JobState::Stopped;
            break;
        case IPP_JSTATE_CANCELED:
            status.state = JobState::Cancelled;
            break;
        case IPP_JSTATE_ABORTED:
            status.state = JobState::Aborted;
            break;
        case IPP_JSTATE_COMPLETED:
            status.state = JobState::Completed;
            break;
        // Pending and held jobs both count as Waiting.
        default:
            status.state = JobState::Waiting;
            break;
        }
        status.reasons = joinedReasons(response, "job-state-reasons");
    }
    ippDelete(response);
    return status;
}

// Cancels a job of ours only while it waits: held first, which the
// scheduler refuses once the job prints, so a printing job is never cut.
bool withdrawWaitingJob(http_t *http, int jobId)
{
    const JobStatus status = askJob(http, jobId);
    if (status.state != JobState::Waiting)
        return false;
    // If the hold fails, the job is cancelled only if it is still Waiting. A hold refused because
    // the job started printing leaves it printing.
    if (!jobOperation(http, IPP_OP_HOLD_JOB, jobId) &&
        askJob(http, jobId).state != JobState::Waiting)
        return false;
    return jobOperation(http, IPP_OP_CANCEL_JOB, jobId);
}

QString printerReasons(http_t *http, const QByteArray &printer)
{
    ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    // The printer's URI takes the path "/printers/<name>".
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", 0,
                     "/printers/%s", printer.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    static const char *const wanted[] = {"printer-state-reasons", "printer-state-message"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr,
                  wanted);
    ipp_t *response = cupsDoRequest(http, request, "/");
    QString reasons = joinedReasons(response, "printer-state-reasons");
    if (ipp_attribute_t *message =
            ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT)) {
        // A non-empty message is trimmed and added after the keywords, for example "media-empty;
        // Out of paper".
        const QString text = QString::fromUtf8(ippGetString(message, 0, nullptr)).trimmed();
        if (!text.isEmpty())
            reasons = reasons.isEmpty() ? text : reasons + QStringLiteral("; ") + text;
    }
    ippDelete(response);
    return reasons;
}

#endif

} // namespace

namespace CupsClient {

#ifdef VESK_HAVE_CUPS

PrinterList listPrinters(const Answered &answered)
{
    PrinterList list;
    Connection connection;
    if (!connectToScheduler(connection, answered)) {
        list.failure = QString::fromLatin1(PrintText::NoScheduler);
        return list;
    }
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(connection.http, &dests);
    // Zero printers with a successful status is a valid answer: the scheduler has no printers.
    if (count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
        list.failure = lastCupsError();
        return list;
    }
    answered();
    list.answered = true;
    for (int i = 0; i < count; ++i) {
        // Only base queues are listed; named instances of a queue are skipped.
        if (!dests[i].instance)
            list.names.append(QString::fromUtf8(dests[i].name));
    }
    cupsFreeDests(count, dests);
    return list;
}

PaperAnswer findPaper(const QByteArray &printer, const Answered &answered)
{
    PaperAnswer answer;
    Destination destination;
    if (!reachPrinter(printer, destination, answered, &answer.failure, &answer.reason))
        return answer;
    http_t *http = destination.connection.http;
    cups_dest_t *dest = destination.dest;

    // The fallback layout stays unless a size with positive width and length is found.
    answer.layout = fallbackLayout();
    cups_dinfo_t *info = cupsCopyDestInfo(http, dest);
    answered();
    cups_size_t size{};
    const QByteArray media = defaultMediaName(http, dest);
    answered();
    // The printer's own default name is tried first; libcups's default is tried only when there is
    // no name or it does not match.
    const bool found =
        info && ((!media.isEmpty() && cupsGetDestMediaByName(http, dest, info, media.constData(),
                                                             CUPS_MEDIA_FLAGS_DEFAULT, &size)) ||
                 cupsGetDestMediaDefault(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &size));
    if (found && size.width > 0 && size.length > 0) {
        // CUPS sizes are in hundredths of a millimetre, so a width of 21000 becomes 210 mm. The
        // unprintable edges become the margins.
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

SubmitAnswer submit(const SubmitRequest &request, const Answered &answered)
{
    SubmitAnswer answer;
    Destination destination;
    if (!reachPrinter(request.printer, destination, answered, &answer.failure, &answer.reason))
        return answer;
    http_t *http = destination.connection.http;
    const cups_dest_t *dest = destination.dest;
    // A job sent to a stopped queue would wait there and come out, stale,
    // when the queue restarts, next to the newer pages printed meanwhile.
    const char *state = cupsGetOption("printer-state", dest->num_options, dest->options);
    const char *accepting =
        cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    // IPP printer-state 5 means stopped, so such a queue is checked first, then one that refuses
    // new jobs.
    if (state && qstrcmp(state, "5") == 0) {
        answer.failure = PrintFailure::PrinterStopped;
        answer.reason = QString::fromLatin1(PrintText::PrinterStopped);
    } else if (accepting && qstrcmp(accepting, "false") == 0) {
        answer.failure = PrintFailure::NotAccepting;
        answer.reason = QString::fromLatin1(PrintText::NotAccepting);
    }
    if (answer.failure != PrintFailure::None)
        return answer;

    // Withdrawn before the new job exists, so the queue never holds both.
    for (int replaced : request.replaces) {
        // Only jobs actually cancelled are listed. The two scheduler answers behind each
        // withdrawal are reported as one.
        if (withdrawWaitingJob(http, replaced))
            answer.withdrawn.append(replaced);
        answered();
    }

    const char *printer = request.printer.constData();
    const char *title = request.title.constData();
    // Creates the job with no options, so the printer's defaults apply.
    const int jobId = cupsCreateJob(http, printer, title, 0, nullptr);
    if (jobId > 0) {
        answered();
        // The PDF is sent as the job's one and last document. Any step that does not answer as
        // expected makes the whole job fail.
        if (cupsStartDocument(http, printer, jobId, title, CUPS_FORMAT_PDF, 1) ==
                HTTP_STATUS_CONTINUE &&
            cupsWriteRequestData(http, request.pdf.constData(), size_t(request.pdf.size())) ==
                HTTP_STATUS_CONTINUE &&
            cupsFinishDocument(http, printer) == IPP_STATUS_OK) {
            answer.jobId = jobId;
            return answer;
        }
    }
    // The failure takes its reason from the last libcups error, read before the cancel below can
    // change it.
    answer.failure = schedulerSilent() ? PrintFailure::PrintSystemSilent : PrintFailure::Refused;
    answer.reason = lastCupsError();
    // Leave no half-sent job behind to come out later.
    if (jobId > 0)
        cupsCancelJob2(http, printer, jobId, 0);
    return answer;
}

JobsAnswer jobStates(const QByteArray &printer, const QVector<int> &jobIds,
                     const Answered &answered)
{
    JobsAnswer answer;
    Connection connection;
    if (!connectToScheduler(connection, answered)) {
        answer.failure = QString::fromLatin1(PrintText::NoScheduler);
        return answer;
    }
    for (int jobId : jobIds) {
        const JobStatus status = askJob(connection.http, jobId);
        // The first silent answer discards the statuses gathered so far and leaves answered false.
        if (schedulerSilent()) {
            answer.failure = QString::fromLatin1(PrintText::SchedulerSilent);
            return answer;
        }
        answer.jobs.append(status);
        answered();
    }
    // The printer's reasons are asked once per round, after all its jobs.
    answer.printerReasons = printerReasons(connection.http, printer);
    answer.answered = true;
    return answer;
}

#else

// Without CUPS the list comes straight from Qt; Answered is never called.
PrinterList listPrinters(const Answered &)
{
    PrinterList list;
    list.answered = true;
    list.names = QPrinterInfo::availablePrinterNames();
    return list;
}

PaperAnswer findPaper(const QByteArray &printer, const Answered &)
{
    PaperAnswer answer;
    const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromUtf8(printer));
    if (info.isNull()) {
        answer.failure = PrintFailure::UnknownPrinter;
        answer.reason = QString::fromLatin1(PrintText::UnknownPrinter);
        return answer;
    }
    answer.layout = fallbackLayout();
    // Only the paper size is taken from the printer; the orientation and the 10 mm margins stay
    // from the fallback.
    if (info.defaultPageSize().isValid())
        answer.layout.setPageSize(info.defaultPageSize());
    return answer;
}

// Pages are printed through a QPrinter here; nothing is ever submitted.
SubmitAnswer submit(const SubmitRequest &, const Answered &)
{
    // The fields are the failure, the reason, a job number of 0 and no withdrawn jobs.
    return {PrintFailure::Refused, QString::fromLatin1(PrintText::NotPrinted), 0, {}};
}

// Without CUPS a job cannot be followed: the QPrinter's word is final.
JobsAnswer jobStates(const QByteArray &, const QVector<int> &jobIds, const Answered &)
{
    JobsAnswer answer;
    answer.answered = true;
    // Each job is reported as Completed at once.
    for (int jobId : jobIds)
        answer.jobs.append({jobId, JobState::Completed, QString()});
    return answer;
}

#endif

} // namespace CupsClient
