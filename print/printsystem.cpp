/*
 * Runs each print-system request as a queued signal to a PrintWorker on its own thread and hands
 * the answer back to a callback on the window's thread. enqueue gives a request its number and
 * Pending entry, and the worker's started and progressed signals arm its limit in startLimit. Then
 * either answer or submitted delivers the real result, or giveUp delivers the stored silent one
 * first. m_inWorker keeps the worker counted as busy until it really answers, and askWhenFree and
 * askNextWaiting hold printer lists and job checks back until then.
 */
#include "printsystem.h"

#include "printtexts.h"
#include "printworker.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace {

// Turns a callback for one answer type into the QVariant callback that Pending stores for every
// kind; the QVariant holds either the real Answer or the silent one given to enqueue.
template<typename Answer>
std::function<void(const QVariant &)> typed(std::function<void(const Answer &)> done)
{
    return [done = std::move(done)](const QVariant &answer) { done(answer.value<Answer>()); };
}

PrinterList unlistedPrinters(const char *why)
{
    PrinterList list;
    list.failure = QString::fromLatin1(why);
    return list;
}

JobsAnswer unansweredJobs(const char *why)
{
    JobsAnswer answer;
    answer.failure = QString::fromLatin1(why);
    return answer;
}

// Queued connections across threads copy their arguments, so these types must be known to the
// meta-type system before the first signal goes out.
void registerAnswerTypes()
{
    qRegisterMetaType<PrinterList>();
    qRegisterMetaType<PaperAnswer>();
    qRegisterMetaType<SubmitRequest>();
    qRegisterMetaType<SubmitAnswer>();
    qRegisterMetaType<JobsAnswer>();
}

} // namespace

PrintSystem::PrintSystem(QObject *parent, int answerLimitMs)
    : QObject(parent), m_answerLimitMs(answerLimitMs), m_thread(std::make_unique<QThread>()),
      m_worker(new PrintWorker)
{
    registerAnswerTypes();
    // The worker is made without a parent, which moveToThread requires; the finished connection
    // deletes it on its own thread once that thread's event loop has stopped.
    m_worker->moveToThread(m_thread.get());
    connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);

    connect(this, &PrintSystem::listRequested, m_worker, &PrintWorker::listPrinters);
    connect(this, &PrintSystem::paperRequested, m_worker, &PrintWorker::findPaper);
    connect(this, &PrintSystem::submitRequested, m_worker, &PrintWorker::submit);
    connect(this, &PrintSystem::followRequested, m_worker, &PrintWorker::followJobs);

    connect(m_worker, &PrintWorker::started, this, &PrintSystem::startLimit);
    connect(m_worker, &PrintWorker::progressed, this, &PrintSystem::startLimit);
    connect(m_worker, &PrintWorker::printersListed, this,
            [this](int request, const PrinterList &list) {
                answer(request, QVariant::fromValue(list));
            });
    connect(m_worker, &PrintWorker::paperFound, this,
            [this](int request, const PaperAnswer &paper) {
                answer(request, QVariant::fromValue(paper));
            });
    connect(m_worker, &PrintWorker::submitted, this, &PrintSystem::submitted);
    connect(m_worker, &PrintWorker::jobsFollowed, this,
            [this](int request, const JobsAnswer &jobs) {
                answer(request, QVariant::fromValue(jobs));
            });
    m_thread->start();
}

PrintSystem::~PrintSystem()
{
    m_thread->quit();
    // The worker's connections give up within their own limits.
    if (m_thread->wait(AnswerLimitMs))
        return;
    // Still stuck: leave the thread to end with the program rather than
    // wait on it any longer.
    qWarning("%s", PrintText::SchedulerSilent);
    // Releasing the pointer keeps unique_ptr from destroying a QThread that is still running.
    m_thread.release();
}

int PrintSystem::enqueue(std::function<void(const QVariant &)> deliver, const QVariant &silent)
{
    // No limit is armed here; it waits for the worker's started signal, so time spent queued
    // behind another request does not count against it.
    const int request = m_nextRequest++;
    Pending pending;
    pending.deliver = std::move(deliver);
    pending.silent = silent;
    m_pending.emplace(request, std::move(pending));
    m_inWorker.emplace(request, true);
    return request;
}

void PrintSystem::startLimit(int request)
{
    auto it = m_pending.find(request);
    if (it == m_pending.end())
        return;
    Pending &pending = it->second;
    // The timer is made on the first signal and reused; starting a running single-shot timer
    // restarts its countdown.
    if (!pending.limit) {
        pending.limit = std::make_unique<QTimer>();
        pending.limit->setSingleShot(true);
        connect(pending.limit.get(), &QTimer::timeout, this, [this, request] { giveUp(request); });
    }
    pending.limit->start(m_answerLimitMs);
}

void PrintSystem::giveUp(int request)
{
    auto it = m_pending.find(request);
    if (it == m_pending.end())
        return;
    // The entry leaves the map before deliver runs, so a worker answer that comes later finds
    // nothing to deliver to.
    Pending pending = std::move(it->second);
    m_pending.erase(it);
    // The timer that called us goes once it has returned.
    pending.limit.release()->deleteLater();
    if (pending.late)
        m_lateSubmits.emplace(request, std::move(pending.late));
    // m_inWorker is left as it is: the worker still holds the request and stays busy until it
    // answers.
    pending.deliver(pending.silent);
}

void PrintSystem::answer(int request, const QVariant &answer)
{
    m_inWorker.erase(request);
    // A question given up on has no use for its late answer.
    auto it = m_pending.find(request);
    if (it != m_pending.end()) {
        Pending pending = std::move(it->second);
        m_pending.erase(it);
        // A print's next step reaches the worker before any waiting question.
        pending.deliver(answer);
    }
    askNextWaiting();
}

void PrintSystem::submitted(int request, const SubmitAnswer &answer)
{
    auto late = m_lateSubmits.find(request);
    if (late != m_lateSubmits.end()) {
        m_inWorker.erase(request);
        const auto lateJob = std::move(late->second);
        m_lateSubmits.erase(late);
        // A late answer without a job (jobId 0 or less) is dropped, since there is no job to
        // report.
        if (answer.jobId > 0)
            lateJob(answer);
        askNextWaiting();
        return;
    }
    this->answer(request, QVariant::fromValue(answer));
}

void PrintSystem::listPrinters(std::function<void(const PrinterList &)> done)
{
    // The request number is taken only when the question really goes out, so a question waiting
    // here has no Pending entry and no running limit.
    askWhenFree([this, done = std::move(done)] {
        const int request =
            enqueue(typed<PrinterList>(done),
                    QVariant::fromValue(unlistedPrinters(PrintText::SchedulerSilent)));
        emit listRequested(request);
    });
}

PrinterList PrintSystem::waitForPrinters(int limitMs)
{
    // The silent answer is also the result when neither the worker nor the limit answers within
    // limitMs.
    PrinterList result = unlistedPrinters(PrintText::SchedulerSilent);
    QEventLoop loop;
    // This request skips askWhenFree: it goes to the worker at once, even when the worker is busy.
    // The callback holds references to locals, which is why its entry is erased before returning.
    const int request = enqueue(
        [&result, &loop](const QVariant &answer) {
            result = answer.value<PrinterList>();
            loop.quit();
        },
        QVariant::fromValue(result));
    emit listRequested(request);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    // User input is held back so the window cannot act during the wait, while the worker's queued
    // signals still arrive.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Unanswered in time: its answer, when it comes, finds nobody.
    m_pending.erase(request);
    return result;
}

void PrintSystem::findPaper(const QString &printer, std::function<void(const PaperAnswer &)> done)
{
    PaperAnswer silent;
    silent.failure = PrintFailure::PrintSystemSilent;
    silent.reason = QString::fromLatin1(PrintText::SchedulerSilent);
    const int request = enqueue(typed<PaperAnswer>(std::move(done)), QVariant::fromValue(silent));
    emit paperRequested(request, printer.toUtf8());
}

void PrintSystem::submitPdf(const SubmitRequest &job,
                            std::function<void(const SubmitAnswer &)> done,
                            std::function<void(const SubmitAnswer &)> late)
{
    SubmitAnswer silent;
    silent.failure = PrintFailure::PrintSystemSilent;
    silent.reason = QString::fromLatin1(PrintText::SchedulerSilent);
    const int request = enqueue(typed<SubmitAnswer>(std::move(done)), QVariant::fromValue(silent));
    m_pending.at(request).late = std::move(late);
    emit submitRequested(request, job);
}

void PrintSystem::followJobs(const QString &printer, const QVector<int> &jobIds,
                             std::function<void(const JobsAnswer &)> done)
{
    askWhenFree([this, printer = printer.toUtf8(), jobIds, done = std::move(done)] {
        const int request =
            enqueue(typed<JobsAnswer>(done),
                    QVariant::fromValue(unansweredJobs(PrintText::SchedulerSilent)));
        emit followRequested(request, printer, jobIds);
    });
}

void PrintSystem::askWhenFree(std::function<void()> ask)
{
    if (workerBusy())
        m_waitingQuestions.push_back(std::move(ask));
    else
        ask();
}

void PrintSystem::askNextWaiting()
{
    // A print sent from an answer's callback has already made the worker busy, so the question
    // keeps waiting.
    if (workerBusy() || m_waitingQuestions.empty())
        return;
    const std::function<void()> ask = std::move(m_waitingQuestions.front());
    m_waitingQuestions.pop_front();
    // ask enqueues and so marks the worker busy, which means one answer releases at most one
    // question.
    ask();
}
