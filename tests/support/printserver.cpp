// The part of the test support that asks the print server itself; built
// only where the CUPS client library is found.

#include "testsupport.h"

#include <QElapsedTimer>
#include <QTest>

#include <cups/cups.h>

namespace {

int activeJobCount()
{
    cups_job_t *jobs = nullptr;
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
    QStringList fresh = (jobs() - before).values();
    fresh.sort();
    return fresh;
}
