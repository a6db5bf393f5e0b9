// Jobs followed to the paper through the real window, on a queue of the
// private print server whose device fails, prints slowly, or sits behind a
// slow print system: the window says "Printed" only for a job that
// completed, old results never come out after newer ones, a job already
// printing and another program's job are never touched, and a slow print
// system still prints each page once.

#include "jobfollower.h"
#include "mainwindow.h"
#include "pageprinter.h"
#include "printcycle.h"
#include "runhistory.h"
#include "runstatus.h"
#include "windowsettings.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <optional>

#include "testsupport.h"

namespace {

const QString Queue = QStringLiteral("Vesk_Jobs");
const int WaitMs = 60000;
// A print through a scheduler that answers seconds late.
const int SlowWaitMs = 240000;

QString titleOf(int version)
{
    return QStringLiteral("Jobs Cup %1").arg(version);
}

// Which version of the results each job holds, in the order they came out.
QVector<int> versionsPrinted(const CaptureFolder &jobs, const QStringList &files)
{
    static const QRegularExpression title(QStringLiteral("Jobs Cup (\\d+)"));
    QVector<int> versions;
    for (const QString &file : files) {
        const QRegularExpressionMatch match = title.match(pdfText(jobs.filePath(file)));
        versions.append(match.hasMatch() ? match.captured(1).toInt() : 0);
    }
    return versions;
}

} // namespace

class TestPrintJobs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void deviceFailureLeavesJobsWaiting_data();
    void deviceFailureLeavesJobsWaiting();
    void jobPrintingAndOtherProgramsJobsAreNeverTouched();
    void slowPrintSystemStillPrintsOnce_data();
    void slowPrintSystemStillPrintsOnce();

private:
    bool newResults(int version) const
    {
        return m_scratch->writeEvent(30, 41, 0.1 * version, titleOf(version));
    }
    // Runs the report now; true once the run's outcome is in the history.
    bool run(MainWindow &window, int timeoutMs = WaitMs) const;
    // True once every job the window sent has ended.
    bool jobsSettled(MainWindow &window, int timeoutMs = WaitMs) const;
    QString history(const MainWindow &window) const
    {
        return window.findChild<RunHistory *>()->text();
    }
    QString lastRun(const MainWindow &window) const
    {
        return window.findChild<RunStatus *>()->lastRunText();
    }

    CaptureFolder m_jobs;
    std::optional<ScratchHome> m_scratch;
    std::optional<WarningLog> m_log;
};

void TestPrintJobs::initTestCase()
{
    QVERIFY2(m_jobs.isAvailable(), "run through ctest, which starts the private print server");
    QVERIFY(runCupsTool(QStringLiteral("lpadmin"),
                        {QStringLiteral("-p"), Queue, QStringLiteral("-E"), QStringLiteral("-v"),
                         QStringLiteral("capture:") + m_jobs.path()}));
}

void TestPrintJobs::init()
{
    m_scratch.emplace();
    WindowSettings::clear();
    WindowSettings settings;
    settings.printer = Queue;
    settings.interval = 99;
    QCOMPARE(settings.save(), QSettings::NoError);
    m_log.emplace();
}

void TestPrintJobs::cleanup()
{
    setDevice(Queue, Device::Works);
    runCupsTool(QStringLiteral("cancel"), {QStringLiteral("-a"), Queue});
    runCupsTool(QStringLiteral("cupsenable"), {Queue});
    m_log.reset();
    m_scratch.reset();
}

void TestPrintJobs::cleanupTestCase()
{
    runCupsTool(QStringLiteral("lpadmin"), {QStringLiteral("-x"), Queue});
}

bool TestPrintJobs::run(MainWindow &window, int timeoutMs) const
{
    auto *printer = window.printCycle()->findChild<PagePrinter *>();
    QSignalSpy outcomes(window.printCycle(), &PrintCycle::finished);
    invokeSlot(&window, "printPage");
    return waitUntil([&] { return !outcomes.isEmpty() && !printer->isPrinting(); }, timeoutMs);
}

bool TestPrintJobs::jobsSettled(MainWindow &window, int timeoutMs) const
{
    auto *jobs = window.printCycle()->findChild<JobFollower *>();
    return waitUntil([&] { return jobs->isEmpty(); }, timeoutMs);
}

void TestPrintJobs::deviceFailureLeavesJobsWaiting_data()
{
    QTest::addColumn<QString>("policy");
    // The queue stops: later runs fail until it is started again.
    QTest::newRow("queue stops") << QStringLiteral("stop-printer");
    // The print system tries the job again and again: later runs queue
    // newer results behind it.
    QTest::newRow("job retried") << QStringLiteral("retry-job");
}

void TestPrintJobs::deviceFailureLeavesJobsWaiting()
{
    QFETCH(QString, policy);
    QVERIFY(
        runCupsTool(QStringLiteral("lpadmin"), {QStringLiteral("-p"), Queue, QStringLiteral("-o"),
                                                QStringLiteral("printer-error-policy=") + policy}));
    QVERIFY(setDevice(Queue, Device::Fails));
    const QSet<QString> before = m_jobs.jobs();
    MainWindow window;

    QVERIFY(newResults(1));
    QVERIFY(run(window));
    QVERIFY2(lastRun(window).contains(QStringLiteral("Sent to %1 (1 job waiting)").arg(Queue)),
             qPrintable(lastRun(window)));
    // Jobs that wait past the limit: the window says so, with the printer's
    // own words where it has any.
    window.printCycle()->findChild<JobFollower *>()->setStallLimit(std::chrono::seconds(3));
    const QString stalled = QStringLiteral("%1 has not printed for ").arg(Queue);
    QVERIFY(waitUntil([&] { return history(window).contains(stalled); }, WaitMs));
    QVERIFY2(history(window).contains(QStringLiteral("1 job waiting \u2014 check paper and cable")),
             qPrintable(history(window)));
    QVERIFY2(!history(window).contains(QLatin1String("Printed on")), qPrintable(history(window)));

    QVERIFY(newResults(2));
    QVERIFY(run(window));
    QVERIFY2(!history(window).contains(QLatin1String("Printed on")), qPrintable(history(window)));

    // The device is back.
    QVERIFY(setDevice(Queue, Device::Works));
    QVERIFY(runCupsTool(QStringLiteral("cupsenable"), {Queue}));
    QVERIFY(jobsSettled(window));
    QVERIFY(waitUntil([&] { return activeJobs(Queue).isEmpty(); }, WaitMs));
    // A stopped queue took no newer results: they go at the next run.
    if (!history(window).section(QLatin1Char('\n'), 0, 0).contains(QLatin1String("Printed on")) ||
        policy == QLatin1String("stop-printer")) {
        QVERIFY(run(window));
        QVERIFY(jobsSettled(window));
    }
    QVERIFY2(lastRun(window).contains(QStringLiteral("Printed on %1").arg(Queue)),
             qPrintable(history(window)));

    // What came out never goes back to older results, and ends with the newest.
    const QVector<int> versions = versionsPrinted(m_jobs, m_jobs.newJobsWhenIdle(before));
    QVERIFY(!versions.isEmpty());
    QVERIFY2(std::is_sorted(versions.begin(), versions.end()) && versions.last() == 2 &&
                 std::adjacent_find(versions.begin(), versions.end()) == versions.end(),
             qPrintable(history(window)));
}

void TestPrintJobs::jobPrintingAndOtherProgramsJobsAreNeverTouched()
{
    QVERIFY(runCupsTool(QStringLiteral("lpadmin"),
                        {QStringLiteral("-p"), Queue, QStringLiteral("-o"),
                         QStringLiteral("printer-error-policy=stop-printer")}));
    QVERIFY(setDevice(Queue, Device::Slow, 8));
    const QSet<QString> before = m_jobs.jobs();
    MainWindow window;

    QVERIFY(newResults(1));
    QVERIFY(run(window));
    const QVector<int> printing = activeJobs(Queue);
    QCOMPARE(printing.size(), 1);
    QVERIFY(waitUntil([&] { return jobState(printing.first()) == 5; }, WaitMs));
    // Another program's job waits behind ours.
    QVERIFY(runCupsTool(QStringLiteral("lp"),
                        {QStringLiteral("-d"), Queue, QStringLiteral("/etc/hostname")}));
    const int foreign = activeJobs(Queue).constLast();

    // Newer results while the first page prints: it goes on printing.
    QVERIFY(newResults(2));
    QVERIFY(run(window));
    const int waiting = activeJobs(Queue).constLast();
    QVERIFY(waiting != foreign);
    QVERIFY(!history(window).contains(QLatin1String("Withdrawn")));
    // Newer still: the waiting page of ours is withdrawn, nothing else.
    QVERIFY(newResults(3));
    QVERIFY(run(window));
    QVERIFY2(history(window).contains(
                 QStringLiteral("Withdrawn from %1: job %2 replaced by newer results")
                     .arg(Queue)
                     .arg(waiting)),
             qPrintable(history(window)));

    QVERIFY(setDevice(Queue, Device::Works));
    QVERIFY(jobsSettled(window));
    QVERIFY(waitUntil([&] { return activeJobs(Queue).isEmpty(); }, WaitMs));
    QCOMPARE(jobState(printing.first()), 9);
    QCOMPARE(jobState(foreign), 9);
    QCOMPARE(jobState(waiting), 7);
    const QStringList out = m_jobs.newJobsWhenIdle(before);
    QCOMPARE(out.size(), 3);
    // Ours hold the first and the newest results; the other program's, its own.
    QCOMPARE(versionsPrinted(m_jobs, out), (QVector<int>{1, 0, 3}));
    QVERIFY2(lastRun(window).contains(QStringLiteral("Printed on %1").arg(Queue)),
             qPrintable(history(window)));
}

void TestPrintJobs::slowPrintSystemStillPrintsOnce_data()
{
    QTest::addColumn<double>("delaySeconds");
    // Late enough that the window once gave up while the job came out.
    QTest::newRow("every answer 3 s late") << 3.0;
    // Late enough that a print needed more than the old limit per request.
    QTest::newRow("every answer 4 s late") << 4.0;
}

void TestPrintJobs::slowPrintSystemStillPrintsOnce()
{
    QFETCH(double, delaySeconds);
    SlowPrintServer slow(delaySeconds);
    QVERIFY(slow.isRunning());
    const QByteArray server = qgetenv("CUPS_SERVER");
    qputenv("CUPS_SERVER", slow.socketPath().toUtf8());
    // The window's print thread reads the address once, at its first question.
    MainWindow window;
    qputenv("CUPS_SERVER", server);
    const QSet<QString> before = m_jobs.jobs();

    QVERIFY(newResults(1));
    QVERIFY(run(window, SlowWaitMs));
    QVERIFY(jobsSettled(window, SlowWaitMs));
    QVERIFY2(lastRun(window).contains(QStringLiteral("Printed on %1").arg(Queue)),
             qPrintable(history(window)));
    QVERIFY2(!history(window).contains(QLatin1String("did not answer in time")),
             qPrintable(history(window)));

    // Unchanged results: nothing more comes out.
    QVERIFY(run(window, SlowWaitMs));
    QVERIFY(jobsSettled(window, SlowWaitMs));
    QCOMPARE(m_jobs.newJobsWhenIdle(before).size(), 1);
}

QTEST_MAIN(TestPrintJobs)
#include "tst_printjobs.moc"
