// The print system seen from the window's side, on the private print server:
// a job is followed to its end and reported as it ended; a scheduler slower
// than the time limit still gets its job reported as sent, never as a
// failure to print again; a printer list or job check asked while a print is
// in hand waits its turn, and never holds the print up.

#include "printsystem.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>

#include <optional>

#include "testsupport.h"

namespace {

const QString Queue = QStringLiteral("Vesk_Jobs");
const int WaitMs = 60000;

QByteArray onePagePdf(const QString &text)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.drawText(QPointF(100, 100), text);
    }
    return bytes;
}

SubmitRequest submitRequest(const QString &queue, const QString &text)
{
    SubmitRequest request;
    request.printer = queue.toUtf8();
    request.pdf = onePagePdf(text);
    request.title = "test job";
    return request;
}

// Asks after the job until the print system says it ended; Waiting when it
// never does within `timeoutMs`.
JobStatus followToTheEnd(PrintSystem &printSystem, const QString &queue, int jobId,
                         int timeoutMs = WaitMs)
{
    JobStatus last{jobId, JobState::Waiting, QString()};
    waitUntil(
        [&] {
            std::optional<JobsAnswer> answer;
            printSystem.followJobs(queue, {jobId}, [&](const JobsAnswer &jobs) { answer = jobs; });
            waitUntil([&] { return answer.has_value(); }, timeoutMs);
            if (answer && answer->answered && answer->jobs.size() == 1)
                last = answer->jobs.first();
            return last.state != JobState::Waiting && last.state != JobState::Printing;
        },
        timeoutMs);
    return last;
}

} // namespace

class TestPrintSystem : public QObject
{
    Q_OBJECT

public:
    // How the job's queue is made to misbehave.
    enum class Trouble
    {
        None,
        DeviceFailsAndJobIsAborted,
        CancelledByAnotherProgram,
    };
    Q_ENUM(Trouble)

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void jobFollowedToItsEnd_data();
    void jobFollowedToItsEnd();
    void jobCreatedAfterTheLimitIsStillSent();
    void questionsWaitTheirTurnBehindAPrint();

private:
    CaptureFolder m_jobs;
};

void TestPrintSystem::initTestCase()
{
    QVERIFY2(m_jobs.isAvailable(), "run through ctest, which starts the private print server");
    QVERIFY(runCupsTool(QStringLiteral("lpadmin"),
                        {QStringLiteral("-p"), Queue, QStringLiteral("-E"), QStringLiteral("-v"),
                         QStringLiteral("capture:") + m_jobs.path()}));
}

void TestPrintSystem::cleanup()
{
    setDevice(Queue, Device::Works);
    runCupsTool(QStringLiteral("cancel"), {QStringLiteral("-a"), Queue});
    runCupsTool(QStringLiteral("cupsenable"), {Queue});
}

void TestPrintSystem::cleanupTestCase()
{
    runCupsTool(QStringLiteral("lpadmin"), {QStringLiteral("-x"), Queue});
}

void TestPrintSystem::jobFollowedToItsEnd_data()
{
    QTest::addColumn<Trouble>("trouble");
    QTest::addColumn<JobState>("end");

    QTest::newRow("printed") << Trouble::None << JobState::Completed;
    QTest::newRow("device fails, job aborted")
        << Trouble::DeviceFailsAndJobIsAborted << JobState::Aborted;
    QTest::newRow("cancelled by another program")
        << Trouble::CancelledByAnotherProgram << JobState::Cancelled;
}

void TestPrintSystem::jobFollowedToItsEnd()
{
    QFETCH(Trouble, trouble);
    QFETCH(JobState, end);

    PrintSystem printSystem;
    const QString policy = trouble == Trouble::DeviceFailsAndJobIsAborted
                               ? QStringLiteral("printer-error-policy=abort-job")
                               : QStringLiteral("printer-error-policy=stop-printer");
    QVERIFY(runCupsTool(QStringLiteral("lpadmin"),
                        {QStringLiteral("-p"), Queue, QStringLiteral("-o"), policy}));
    if (trouble == Trouble::DeviceFailsAndJobIsAborted)
        QVERIFY(setDevice(Queue, Device::Fails));
    if (trouble == Trouble::CancelledByAnotherProgram)
        QVERIFY(runCupsTool(QStringLiteral("cupsdisable"), {Queue}));

    std::optional<SubmitAnswer> sent;
    // A stopped queue takes no job from us: hold it by its device instead.
    if (trouble == Trouble::CancelledByAnotherProgram) {
        QVERIFY(runCupsTool(QStringLiteral("cupsenable"), {Queue}));
        QVERIFY(setDevice(Queue, Device::Slow, 30));
        // A job of another program holds the device meanwhile.
        QVERIFY(runCupsTool(QStringLiteral("lp"),
                            {QStringLiteral("-d"), Queue, QStringLiteral("/etc/hostname")}));
    }
    printSystem.submitPdf(submitRequest(Queue, QStringLiteral("followed")),
                          [&](const SubmitAnswer &answer) { sent = answer; }, {});
    QVERIFY(waitUntil([&] { return sent.has_value(); }, WaitMs));
    QVERIFY2(sent->failure == PrintFailure::None, qPrintable(sent->reason));
    QVERIFY(sent->jobId > 0);
    if (trouble == Trouble::CancelledByAnotherProgram)
        QVERIFY(runCupsTool(QStringLiteral("cancel"), {QString::number(sent->jobId)}));

    const JobStatus status = followToTheEnd(printSystem, Queue, sent->jobId);
    QCOMPARE(status.state, end);
}

void TestPrintSystem::jobCreatedAfterTheLimitIsStillSent()
{
    // Every answer comes two seconds late; the window waits one.
    SlowPrintServer slow(2);
    QVERIFY(slow.isRunning());
    const QByteArray server = qgetenv("CUPS_SERVER");
    qputenv("CUPS_SERVER", slow.socketPath().toUtf8());
    PrintSystem printSystem(nullptr, 1000);
    std::optional<SubmitAnswer> answered;
    std::optional<SubmitAnswer> late;
    const QSet<QString> before = m_jobs.jobs();
    printSystem.submitPdf(
        submitRequest(Queue, QStringLiteral("late")),
        [&](const SubmitAnswer &answer) { answered = answer; },
        [&](const SubmitAnswer &answer) { late = answer; });
    // The worker's thread read the slow server's address at its first call.
    QVERIFY(waitUntil([&] { return answered.has_value(); }, WaitMs));
    qputenv("CUPS_SERVER", server);
    QCOMPARE(answered->failure, PrintFailure::PrintSystemSilent);

    // The job was made all the same: it is reported, and it is the one job.
    QVERIFY(waitUntil([&] { return late.has_value(); }, WaitMs));
    QVERIFY(late->jobId > 0);
    QCOMPARE(late->failure, PrintFailure::None);
    const QStringList jobs = m_jobs.newJobsWhenIdle(before);
    QCOMPARE(jobs.size(), 1);
    QCOMPARE(jobQueue(jobs.first()), Queue);
}

void TestPrintSystem::questionsWaitTheirTurnBehindAPrint()
{
    SlowPrintServer slow(1);
    QVERIFY(slow.isRunning());
    const QByteArray server = qgetenv("CUPS_SERVER");
    qputenv("CUPS_SERVER", slow.socketPath().toUtf8());
    PrintSystem printSystem;
    QStringList answered;
    std::optional<PrinterList> printers;
    std::optional<JobsAnswer> jobs;
    std::optional<PaperAnswer> paper;
    // The list goes to the worker at once; the job check, asked meanwhile,
    // waits; the print's paper, asked after it, still goes first.
    printSystem.listPrinters([&](const PrinterList &list) {
        printers = list;
        answered.append(QStringLiteral("list"));
    });
    printSystem.followJobs(Queue, {}, [&](const JobsAnswer &answer) {
        jobs = answer;
        answered.append(QStringLiteral("jobs"));
    });
    printSystem.findPaper(Queue, [&](const PaperAnswer &answer) {
        paper = answer;
        answered.append(QStringLiteral("paper"));
    });
    QVERIFY(waitUntil([&] { return answered.size() == 3; }, 3 * WaitMs));
    qputenv("CUPS_SERVER", server);
    QCOMPARE(answered, (QStringList{QStringLiteral("list"), QStringLiteral("paper"),
                                    QStringLiteral("jobs")}));
    QVERIFY(printers->answered);
    QVERIFY(printers->names.contains(Queue));
    QCOMPARE(paper->failure, PrintFailure::None);
    QVERIFY(jobs->answered);
}

QTEST_MAIN(TestPrintSystem)
#include "tst_printsystem.moc"
