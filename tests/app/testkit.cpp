/*
 * Test helpers for redirected home folders, captured warnings and print jobs. ScratchHome saves
 * HOME and TMPDIR, points them at two subfolders of its temporary directory, and puts the saved
 * values back on destruction. WarningLog installs a message handler that records warnings into the
 * most recently built log and passes every message on to the handler it replaced. CaptureFolder
 * lists PDF job files in the folder named by VESK_TEST_JOBS and, after the CUPS active-job count
 * drops to zero, reports the ones absent from an earlier snapshot.
 */
#include "testkit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

#include <cups/cups.h>

namespace {

// Set by the WarningLog constructor and cleared by its destructor; handle reads it because a Qt
// message handler is a plain function with no object.
WarningLog *g_activeLog = nullptr;

// cupsGetJobs2 returns the job count, or -1 on error, so an error also ends the wait loop in
// newJobsWhenIdle.
int ActiveJobCount()
{
    cups_job_t *jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(count, jobs);
    return count;
}

} // namespace

ScratchHome::ScratchHome() : m_oldHome(qgetenv("HOME")), m_oldTemp(qgetenv("TMPDIR"))
{
    QDir(m_dir.path()).mkpath(QStringLiteral("home"));
    QDir(m_dir.path()).mkpath(QStringLiteral("tmp"));
    // The variables are replaced only after both folders exist.
    qputenv("HOME", QFile::encodeName(home()));
    qputenv("TMPDIR", QFile::encodeName(temp()));
}

ScratchHome::~ScratchHome()
{
    qputenv("HOME", m_oldHome);
    qputenv("TMPDIR", m_oldTemp);
}

bool ScratchHome::writeEvent(int competitors, int seed, double finished, const QString &title) const
{
    QStringList arguments{QStringLiteral(VESK_SOURCE_DIR "/scripts/make_event.py"),
                          QStringLiteral("--home"),
                          home(),
                          QStringLiteral("--competitors"),
                          QString::number(competitors),
                          QStringLiteral("--seed"),
                          QString::number(seed),
                          QStringLiteral("--finished"),
                          QString::number(finished)};
    // An empty title adds no --title, leaving the generator's own default.
    if (!title.isEmpty())
        arguments << QStringLiteral("--title") << title;
    bool ok = false;
    RunTool(QStringLiteral("python3"), arguments, &ok);
    return ok;
}

WarningLog::WarningLog() : m_previous(qInstallMessageHandler(&WarningLog::handle))
{
    g_activeLog = this;
}

WarningLog::~WarningLog()
{
    g_activeLog = nullptr;
    qInstallMessageHandler(m_previous);
}

// Warnings of every text are kept, duplicates included, which count() relies on; all message types
// still reach the replaced handler.
void WarningLog::handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (g_activeLog) {
        if (type == QtWarningMsg)
            g_activeLog->m_lines.append(text);
        if (g_activeLog->m_previous)
            g_activeLog->m_previous(type, context, text);
    }
}

CaptureFolder::CaptureFolder() : m_path(qEnvironmentVariable("VESK_TEST_JOBS")) {}

QSet<QString> CaptureFolder::jobs() const
{
    const QStringList names =
        QDir(m_path).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    return QSet<QString>(names.begin(), names.end());
}

QString CaptureFolder::filePath(const QString &job) const
{
    return QDir(m_path).filePath(job);
}

QStringList CaptureFolder::newJobsWhenIdle(const QSet<QString> &before, int timeoutMs) const
{
    QElapsedTimer waited;
    waited.start();
    // A job leaves the active list only after its backend has finished, and
    // the backend renames the file into place before it ends.
    while (ActiveJobCount() > 0 && waited.elapsed() < timeoutMs)
        QTest::qWait(50);
    // Set difference keeps only files not present in the snapshot; sorting gives name order, since
    // a QSet has none.
    QStringList fresh = (jobs() - before).values();
    fresh.sort();
    return fresh;
}

QString JobQueue(const QString &job)
{
    // Example: "Vesk_B-12.pdf" gives "Vesk_B"; the greedy group makes "a-1-2.pdf" give "a-1"; a
    // name without the pattern gives an empty string.
    static const QRegularExpression pattern(QStringLiteral("^(.*)-\\d+\\.pdf$"));
    return pattern.match(job).captured(1);
}

bool RunCupsTool(const QString &tool, const QStringList &arguments)
{
    bool ok = false;
    RunTool(tool, arguments, &ok);
    return ok;
}
