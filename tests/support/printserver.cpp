// The part of the test support that asks the print server itself; built
// only where the CUPS client library is found.

#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>

#include <cups/cups.h>

namespace {

// Asks the default server for the unfinished jobs of every queue (a null destination) and frees
// the list straight away, so only the count is kept.
int activeJobCount()
{
    cups_job_t *jobs = nullptr;
    // myjobs is 0, so the jobs of every user are counted, not just this process's own.
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(count, jobs);
    return count;
}

} // namespace

QStringList CaptureFolder::newJobsWhenIdle(const QSet<QString> &before, int timeoutMs) const
{
    QElapsedTimer waited;
    waited.start();
    // A job leaves the active list only after its backend has finished, and
    // the backend renames the file into place before it ends.
    while (activeJobCount() > 0 && waited.elapsed() < timeoutMs)
        QTest::qWait(50);
    // Gives back the names now in the folder that were not in `before`, sorted by name so that
    // tests see them in a fixed order. When the timeout passes, the call still returns whatever
    // has arrived so far, without any warning.
    QStringList fresh = (jobs() - before).values();
    fresh.sort();
    return fresh;
}

SlowPrintServer::SlowPrintServer(double delaySeconds)
{
    // The scheduler's socket is expected one level above the capture folder.
    const QString scheduler = QDir(CaptureFolder().path()).filePath(QStringLiteral("../cups.sock"));
    // m_pid stays 0 when the script cannot be started, and that makes the wait below end at once.
    QProcess::startDetached(QStringLiteral("python3"),
                            {QStringLiteral(VESK_SOURCE_DIR "/scripts/slow-print-server.py"),
                             socketPath(), scheduler, QString::number(delaySeconds)},
                            QString(), &m_pid);
    QElapsedTimer waited;
    waited.start();
    // Waits up to 10 seconds for the script to create its socket, handling events every 50 ms.
    while (m_pid > 0 && !QFile::exists(socketPath()) && waited.elapsed() < 10000)
        QTest::qWait(50);
    // Running means only that the socket exists, not that the process is still alive.
    m_running = QFile::exists(socketPath());
}

SlowPrintServer::~SlowPrintServer()
{
    // Sends SIGTERM only to a process that was started, and does not wait for it to exit.
    if (m_pid > 0)
        ::kill(pid_t(m_pid), SIGTERM);
}

// Both marker files are removed first, so a queue has at most one of them. For Works, success
// means that both removals really took effect.
bool setDevice(const QString &queue, Device device, int slowSeconds)
{
    const QDir jobs(CaptureFolder().path());
    const QString fails = jobs.filePath(QStringLiteral(".fail-") + queue);
    const QString slow = jobs.filePath(QStringLiteral(".slow-") + queue);
    QFile::remove(fails);
    QFile::remove(slow);
    switch (device) {
    case Device::Works:
        return !QFile::exists(fails) && !QFile::exists(slow);
    case Device::Fails:
        return writeFile(fails, QByteArray());
    case Device::Slow:
        return writeFile(slow, QByteArray::number(slowSeconds));
    }
    return false;
}

// Asks for every job, finished ones too, and scans them in turn. 0 is the result when no job has
// this id or the request gets no list back.
int jobState(int jobId)
{
    cups_job_t *jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    int state = 0;
    for (int i = 0; i < count; ++i) {
        if (jobs[i].id == jobId)
            state = int(jobs[i].state);
    }
    cupsFreeJobs(count, jobs);
    return state;
}

// The names of both the queue and the server go through cupsGetJobs2. Sorting by id puts the jobs
// in the order the server numbered them.
QVector<int> activeJobs(const QString &queue)
{
    cups_job_t *jobs = nullptr;
    const QByteArray name = queue.toUtf8();
    const int count =
        cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, name.constData(), 0, CUPS_WHICHJOBS_ACTIVE);
    QVector<int> ids;
    for (int i = 0; i < count; ++i)
        ids.append(jobs[i].id);
    cupsFreeJobs(count, jobs);
    std::sort(ids.begin(), ids.end());
    return ids;
}
