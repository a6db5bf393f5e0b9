#include "printsystem.h"

#include "printtexts.h"
#include "printworker.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace {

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
    m_thread.release();
}

int PrintSystem::enqueue(std::function<void(const QVariant &)> deliver, const QVariant &silent)
{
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
    Pending pending = std::move(it->second);
    m_pending.erase(it);
    // The timer that called us goes once it has returned.
    pending.limit.release()->deleteLater();
    if (pending.late)
        m_lateSubmits.emplace(request, std::move(pending.late));
    pending.deliver(pending.silent);
}

void PrintSystem::answer(int request, const QVariant &answer)
{
    m_inWorker.erase(request);
    auto it = m_pending.find(request);
    if (it == m_pending.end())
        return; // given up on: a question's late answer is of no use now
    Pending pending = std::move(it->second);
    m_pending.erase(it);
    pending.deliver(answer);
}

void PrintSystem::submitted(int request, const SubmitAnswer &answer)
{
    auto late = m_lateSubmits.find(request);
    if (late != m_lateSubmits.end()) {
        m_inWorker.erase(request);
        const auto lateJob = std::move(late->second);
        m_lateSubmits.erase(late);
        if (answer.jobId > 0)
            lateJob(answer);
        return;
    }
    this->answer(request, QVariant::fromValue(answer));
}

void PrintSystem::listPrinters(std::function<void(const PrinterList &)> done)
{
    if (workerBusy()) {
        // Asked again at the next poll; a print must not wait behind it.
        QTimer::singleShot(0, this, [done = std::move(done)] {
            done(unlistedPrinters(PrintText::PrintSystemBusy));
        });
        return;
    }
    const int request = enqueue(typed<PrinterList>(std::move(done)),
                                QVariant::fromValue(unlistedPrinters(PrintText::SchedulerSilent)));
    emit listRequested(request);
}

PrinterList PrintSystem::waitForPrinters(int limitMs)
{
    PrinterList result = unlistedPrinters(PrintText::SchedulerSilent);
    QEventLoop loop;
    const int request = enqueue(
        [&result, &loop](const QVariant &answer) {
            result = answer.value<PrinterList>();
            loop.quit();
        },
        QVariant::fromValue(result));
    emit listRequested(request);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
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
    if (workerBusy()) {
        QTimer::singleShot(0, this, [done = std::move(done)] {
            done(unansweredJobs(PrintText::PrintSystemBusy));
        });
        return;
    }
    const int request = enqueue(typed<JobsAnswer>(std::move(done)),
                                QVariant::fromValue(unansweredJobs(PrintText::SchedulerSilent)));
    emit followRequested(request, printer.toUtf8(), jobIds);
}
