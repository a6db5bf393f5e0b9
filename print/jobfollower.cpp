/*
 * Asks the print system about the jobs it was given until each leaves the waiting or printing
 * state, and reports each end through jobEnded. One timer fires every AskEveryMs. Each tick first
 * checks for stalls, then asks about all jobs on one printer, unless an earlier question is still
 * unanswered. Jobs are kept by job number; a watch for each printer holds its last progress time,
 * whether its stall was reported, and its latest reasons. The timer stops whenever no job is left.
 */
#include "jobfollower.h"

#include "printsystem.h"

#include <QPointer>

JobFollower::JobFollower(PrintSystem *printSystem, QObject *parent)
    : QObject(parent), m_printSystem(printSystem)
{
    connect(&m_ask, &QTimer::timeout, this, &JobFollower::askNext);
}

void JobFollower::follow(const SentJob &job)
{
    // emplace leaves an entry that already has the same job number unchanged.
    m_jobs.emplace(job.jobId, job);
    PrinterWatch &watch = m_printers[job.printer];
    // A size of 1 means this job is the only one on the printer, so an earlier stall report is
    // cleared.
    if (jobsOn(job.printer).size() == 1) {
        // The first job waiting: the printer's wait starts now.
        watch.lastProgress = job.sentAt;
        watch.reported = false;
    }
    // Started only when idle, so following another job does not push the next question back.
    if (!m_ask.isActive())
        m_ask.start(AskEveryMs);
}

void JobFollower::forget(int jobId)
{
    // An unknown number changes nothing; the printer's watch is kept.
    m_jobs.erase(jobId);
    if (m_jobs.empty())
        m_ask.stop();
}

QVector<SentJob> JobFollower::jobsOn(const QString &printer) const
{
    QVector<SentJob> jobs;
    for (const auto &[id, job] : m_jobs) {
        if (job.printer == printer)
            jobs.append(job);
    }
    return jobs;
}

void JobFollower::askNext()
{
    checkStalls();
    // Only one question is out at a time; a tick while one is unanswered only checks for stalls.
    if (m_asking || m_jobs.empty())
        return;
    // One printer per round, taking turns.
    auto next = m_jobs.begin();
    // Picks the first job, in job-number order, whose printer name sorts after the last printer
    // asked. When none does, it picks the printer of the lowest-numbered job.
    for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it) {
        if (it->second.printer > m_lastAsked) {
            next = it;
            break;
        }
    }
    const QString printer = next->second.printer;
    m_lastAsked = printer;
    QVector<int> ids;
    for (const SentJob &job : jobsOn(printer))
        ids.append(job.jobId);
    m_asking = true;
    // The answer may come after this follower is gone; the QPointer then drops it.
    const QPointer<JobFollower> self(this);
    m_printSystem->followJobs(printer, ids, [self, printer](const JobsAnswer &answer) {
        if (!self)
            return;
        self->m_asking = false;
        self->answered(printer, answer);
    });
}

void JobFollower::answered(const QString &printer, const JobsAnswer &answer)
{
    // m_asking was already cleared by the caller, so the next tick asks again.
    if (!answer.answered)
        return; // asked again next round
    PrinterWatch &watch = m_printers[printer];
    // The printer's own reasons replace the old ones; a waiting job's reasons are used only when
    // the printer gives none.
    watch.reasons = answer.printerReasons;
    for (const JobStatus &status : answer.jobs) {
        auto it = m_jobs.find(status.jobId);
        if (it == m_jobs.end())
            continue; // withdrawn meanwhile
        if (status.state == JobState::Waiting || status.state == JobState::Printing) {
            if (!status.reasons.isEmpty() && watch.reasons.isEmpty())
                watch.reasons = status.reasons;
            continue;
        }
        const SentJob job = it->second;
        m_jobs.erase(it);
        // Only a completed job restarts the printer's stall clock and allows a new stall report. A
        // cancelled or aborted job does neither.
        if (status.state == JobState::Completed) {
            watch.lastProgress = Clock::now();
            watch.reported = false;
        }
        emit jobEnded(job, status.state,
                      status.reasons.isEmpty() ? answer.printerReasons : status.reasons);
    }
    if (m_jobs.empty())
        m_ask.stop();
}

void JobFollower::checkStalls()
{
    const Clock::time_point now = Clock::now();
    for (auto &[printer, watch] : m_printers) {
        const int waiting = waitingOn(printer);
        // With the default 2-minute limit and the last progress 3 min 10 s ago, this reports 3
        // minutes, and only once until progress resets it.
        if (waiting == 0 || watch.reported || now - watch.lastProgress < m_stallLimit)
            continue;
        watch.reported = true;
        const auto minutes =
            std::chrono::duration_cast<std::chrono::minutes>(now - watch.lastProgress).count();
        emit stalled(printer, waiting, int(minutes), watch.reasons);
    }
}
