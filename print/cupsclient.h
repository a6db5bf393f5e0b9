#pragma once

// The print system's questions and jobs, asked the blocking way: run only on
// the print worker's thread (see PrintWorker), never on the window's.
//
// Each call opens a connection of its own with time limits, so a scheduler
// that hangs costs a bounded wait, and reports every answer it gets through
// `answered`: the window's time limit runs per answer, not per request, so a
// slow scheduler that answers still gets its print through.

#include "runoutcome.h"

#include <QByteArray>
#include <QMetaType>
#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

struct PrinterList
{
    bool answered = false; // false when the print system could not be asked
    QStringList names;     // in the print system's order
    QString failure;
};

struct PaperAnswer
{
    PrintFailure failure = PrintFailure::None;
    QString reason;
    // The printer's default paper, its printable area as the margins.
    QPageLayout layout;
};

struct SubmitRequest
{
    QByteArray printer;
    QByteArray pdf;
    QByteArray title;
    // Jobs of ours on that printer whose results this one replaces: each is
    // cancelled first if it is still waiting, never once it prints.
    QVector<int> replaces;
};

struct SubmitAnswer
{
    PrintFailure failure = PrintFailure::None;
    QString reason;
    int jobId = 0;          // the print system's number for the job, once created
    QVector<int> withdrawn; // of the jobs it replaces, those cancelled
};

// Where a job is, as the print system says (IPP job-state).
enum class JobState
{
    Waiting,  // pending or held
    Printing, // processing
    Completed,
    Cancelled,
    Aborted,
    Stopped,
    Gone, // the print system no longer knows the job
};

struct JobStatus
{
    int jobId = 0;
    JobState state = JobState::Waiting;
    QString reasons; // job-state-reasons worth showing, comma-separated
};

struct JobsAnswer
{
    bool answered = false;
    QString failure;
    QVector<JobStatus> jobs;
    // The printer's own words on why it does not print (media-empty,
    // offline, paused, ...), empty when it gives none.
    QString printerReasons;
};

Q_DECLARE_METATYPE(PrinterList)
Q_DECLARE_METATYPE(PaperAnswer)
Q_DECLARE_METATYPE(SubmitRequest)
Q_DECLARE_METATYPE(SubmitAnswer)
Q_DECLARE_METATYPE(JobsAnswer)

namespace CupsClient {

// Called after each answer of the scheduler within one request.
using Answered = std::function<void()>;

PrinterList listPrinters(const Answered &answered);
PaperAnswer findPaper(const QByteArray &printer, const Answered &answered);
// Sends the PDF as one job with the printer's defaults; a stopped queue, or
// one not accepting jobs, gets no job (it would come out stale later).
SubmitAnswer submit(const SubmitRequest &request, const Answered &answered);
JobsAnswer jobStates(const QByteArray &printer, const QVector<int> &jobIds,
                     const Answered &answered);

} // namespace CupsClient
