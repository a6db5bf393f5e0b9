#include "testkit.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <cups/cups.h>

namespace {

const int kToolTimeoutMs = 60000;

WarningLog *g_activeLog = nullptr;

QString RunTool(const QString &program, const QStringList &arguments, bool *ok)
{
    QProcess process;
    process.start(program, arguments);
    *ok = process.waitForFinished(kToolTimeoutMs) && process.exitStatus() == QProcess::NormalExit &&
          process.exitCode() == 0;
    if (!*ok)
        qWarning("%s failed: %s", qUtf8Printable(program),
                 process.readAllStandardError().constData());
    return QString::fromUtf8(process.readAllStandardOutput());
}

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
    QStringList fresh = (jobs() - before).values();
    fresh.sort();
    return fresh;
}

bool WaitUntil(const std::function<bool()> &done, int timeoutMs)
{
    constexpr int kCheckEveryMs = 5;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        // Views are released with deleteLater; let that happen as it would
        // in the program's own loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!done()) {
        check.start(kCheckEveryMs);
        loop.exec();
    }
    return done();
}

QString JobQueue(const QString &job)
{
    static const QRegularExpression pattern(QStringLiteral("^(.*)-\\d+\\.pdf$"));
    return pattern.match(job).captured(1);
}

bool RunCupsTool(const QString &tool, const QStringList &arguments)
{
    bool ok = false;
    RunTool(tool, arguments, &ok);
    return ok;
}

int PdfPageCount(const QString &pdfPath)
{
    bool ok = false;
    const QString info = RunTool(QStringLiteral("pdfinfo"), {pdfPath}, &ok);
    static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)$"),
                                          QRegularExpression::MultilineOption);
    return ok ? pages.match(info).captured(1).toInt() : -1;
}

QString PdfText(const QString &pdfPath)
{
    bool ok = false;
    return RunTool(QStringLiteral("pdftotext"),
                   {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdfPath, QStringLiteral("-")},
                   &ok)
        .simplified();
}
