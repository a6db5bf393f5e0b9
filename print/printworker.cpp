/*
 * Each slot reports the start of its request, makes one blocking CupsClient call on the worker
 * thread and emits the result under the same request number. Requests therefore queue in the
 * thread's event loop and run one at a time.
 */
#include "printworker.h"

CupsClient::Answered PrintWorker::progressOf(int request)
{
    emit started(request);
    return [this, request] { emit progressed(request); };
}

void PrintWorker::listPrinters(int request)
{
    const CupsClient::Answered answered = progressOf(request);
    emit printersListed(request, CupsClient::listPrinters(answered));
}

void PrintWorker::findPaper(int request, const QByteArray &printer)
{
    const CupsClient::Answered answered = progressOf(request);
    emit paperFound(request, CupsClient::findPaper(printer, answered));
}

void PrintWorker::submit(int request, const SubmitRequest &job)
{
    const CupsClient::Answered answered = progressOf(request);
    emit submitted(request, CupsClient::submit(job, answered));
}

void PrintWorker::followJobs(int request, const QByteArray &printer, const QVector<int> &jobIds)
{
    const CupsClient::Answered answered = progressOf(request);
    emit jobsFollowed(request, CupsClient::jobStates(printer, jobIds, answered));
}
