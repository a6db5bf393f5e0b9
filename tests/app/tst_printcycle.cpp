// The whole print cycle, from the results program's files to the jobs that
// reach the private print server: what is printed, where, and when nothing is.

#include "mainwindow.h"
#include "pageprinter.h"
#include "printcycle.h"
#include "windowsettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <optional>

#include "testsupport.h"

namespace {

const QString ChosenQueue = QStringLiteral("Vesk_B");
const QString Title = QStringLiteral("Lakeside Spring Cup 2024");
const QString Subtitle = QStringLiteral("Middle distance, Hørsholm Forest");
const QString NoChange = QStringLiteral("Skipped write to printer, no change in results");
const int WaitMs = 60000;

void choosePrinter(const QString &printer)
{
    WindowSettings settings;
    settings.printer = printer;
    QCOMPARE(settings.save(), QSettings::NoError);
}

// Surnames and first names of the competitors in the splits file the last
// run extracted, as the results program wrote them (Latin-1, quoted).
QStringList competitorNames(const ScratchHome &scratch)
{
    QFile splits(scratch.temp() + QStringLiteral("/VeskPrinter-export/springcup.csv"));
    if (!splits.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    splits.readLine(); // column titles
    while (!splits.atEnd()) {
        const QStringList fields =
            QString::fromLatin1(splits.readLine()).remove(QLatin1Char('"')).split(QLatin1Char(';'));
        if (fields.size() > 4)
            names << fields.at(3) << fields.at(4);
    }
    return names;
}

} // namespace

class TestPrintCycle : public QObject
{
    Q_OBJECT

public:
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void printsEachChangeOnceOnTheChosenQueue();
    void narrowFormatPrintsTheNarrowPage();
    void failedRunPrintsNothing();
    void unavailablePrinterIsReportedAndRetried_data();
    void unavailablePrinterIsReportedAndRetried();
    void printInProgressSurvivesNextRun();
    void closingTheWindowLetsThePrintFinish();
    void closingStartsNothingNew();

private:
    // Runs the report now, as "Print Now" does, and waits until the page
    // has been printed or its print has failed.
    bool printNowAndWaitForPrinter(MainWindow &window);
    // Runs the report now and waits for the warning line `expected`.
    bool printNowAndWaitFor(MainWindow &window, const QString &expected);
    // The one job that arrived since `before`; fails the test unless exactly one did.
    QString onlyNewJob(const QSet<QString> &before);

    CaptureFolder m_jobs;
    std::optional<ScratchHome> m_scratch;
    std::optional<WarningLog> m_log;
};

void TestPrintCycle::initTestCase()
{
    QVERIFY2(m_jobs.isAvailable(), "run through ctest, which starts the private print server");
}

void TestPrintCycle::init()
{
    m_scratch.emplace();
    choosePrinter(ChosenQueue);
    m_log.emplace();
}

void TestPrintCycle::cleanup()
{
    m_log.reset();
    m_scratch.reset();
}

bool TestPrintCycle::printNowAndWaitForPrinter(MainWindow &window)
{
    auto *printer = window.printCycle()->findChild<PagePrinter *>();
    QSignalSpy idle(printer, &PagePrinter::idle);
    invokeSlot(&window, "printPage");
    return idle.wait(WaitMs);
}

bool TestPrintCycle::printNowAndWaitFor(MainWindow &window, const QString &expected)
{
    const int seen = m_log->count(expected);
    invokeSlot(&window, "printPage");
    return waitUntil([&] { return m_log->count(expected) > seen; }, WaitMs);
}

QString TestPrintCycle::onlyNewJob(const QSet<QString> &before)
{
    const QStringList jobs = m_jobs.newJobsWhenIdle(before);
    if (jobs.size() != 1) {
        qWarning() << "expected one new job, found" << jobs;
        return QString();
    }
    return jobs.first();
}

void TestPrintCycle::printsEachChangeOnceOnTheChosenQueue()
{
    MainWindow window;
    QVERIFY(m_scratch->writeEvent(40, 3, 0.5));
    QSet<QString> before = m_jobs.jobs();
    QVERIFY(printNowAndWaitForPrinter(window));

    QString job = onlyNewJob(before);
    QCOMPARE(jobQueue(job), ChosenQueue);
    // Forty competitors fill more than one page; every page arrived.
    QVERIFY(pdfPageCount(m_jobs.filePath(job)) > 1);
    QString text = pdfText(m_jobs.filePath(job));
    QVERIFY2(text.contains(Title), qPrintable(text));
    QVERIFY2(text.contains(Subtitle), qPrintable(text));
    const QStringList names = competitorNames(*m_scratch);
    QVERIFY(names.size() >= 80);
    for (const QString &name : names)
        QVERIFY2(text.contains(name), qPrintable(name));

    // Unchanged results: nothing printed.
    before = m_jobs.jobs();
    invokeSlot(&window, "printPage");
    QCOMPARE(m_log->count(NoChange), 1);
    QCOMPARE(m_jobs.newJobsWhenIdle(before), QStringList());

    // More results in: printed again, then again when they change back.
    for (double finished : {1.0, 0.5}) {
        QVERIFY(m_scratch->writeEvent(40, 3, finished));
        before = m_jobs.jobs();
        QVERIFY(printNowAndWaitForPrinter(window));
        job = onlyNewJob(before);
        QCOMPARE(jobQueue(job), ChosenQueue);
    }
    QCOMPARE(m_log->count(NoChange), 1);
}

void TestPrintCycle::narrowFormatPrintsTheNarrowPage()
{
    MainWindow window;
    window.findChild<QCheckBox *>(QStringLiteral("checkBoxNarrow"))->setChecked(true);
    QVERIFY(m_scratch->writeEvent(20, 5, 1.0));
    const QSet<QString> before = m_jobs.jobs();
    QVERIFY(printNowAndWaitForPrinter(window));

    const QString text = pdfText(m_jobs.filePath(onlyNewJob(before)));
    // The page headings belong to the wide format only.
    QVERIFY2(!text.contains(Subtitle), qPrintable(text));
    QVERIFY2(text.contains(competitorNames(*m_scratch).value(0, QStringLiteral("?"))),
             qPrintable(text));
}

void TestPrintCycle::failedRunPrintsNothing()
{
    MainWindow window;
    const QSet<QString> before = m_jobs.jobs();

    // No competition yet: the run fails and nothing is printed.
    invokeSlot(&window, "printPage");
    QCOMPARE(m_log->count(QStringLiteral("GetVeskComp failed")), 1);

    QVERIFY(m_scratch->writeEvent(30, 7, 0.5));
    QVERIFY(printNowAndWaitForPrinter(window));
    QCOMPARE(m_jobs.newJobsWhenIdle(before).size(), 1);
    const QSet<QString> printed = m_jobs.jobs();

    // The failed run was not taken for a print: the results of the page
    // printed before are still unchanged.
    QVERIFY(printNowAndWaitFor(window, NoChange));
    QCOMPARE(m_jobs.newJobsWhenIdle(printed), QStringList());
}

void TestPrintCycle::unavailablePrinterIsReportedAndRetried_data()
{
    QTest::addColumn<QString>("queue");
    QTest::addColumn<QString>("breakTool");
    QTest::addColumn<QStringList>("breakArguments");
    QTest::addColumn<QString>("mendTool");
    QTest::addColumn<QStringList>("mendArguments");
    QTest::addColumn<QString>("reason");

    const QString gone = QStringLiteral("Vesk_Gone");
    const QStringList addGone{QStringLiteral("-p"), gone, QStringLiteral("-E"),
                              QStringLiteral("-v"),
                              QStringLiteral("capture:") + CaptureFolder().path()};
    QTest::newRow("stopped") << ChosenQueue << "cupsdisable" << QStringList{ChosenQueue}
                             << "cupsenable" << QStringList{ChosenQueue} << "printer is stopped";
    QTest::newRow("removed") << gone << "lpadmin" << QStringList{QStringLiteral("-x"), gone}
                             << "lpadmin" << addGone << "no such printer";
}

void TestPrintCycle::unavailablePrinterIsReportedAndRetried()
{
    QFETCH(QString, queue);
    QFETCH(QString, breakTool);
    QFETCH(QStringList, breakArguments);
    QFETCH(QString, mendTool);
    QFETCH(QStringList, mendArguments);
    QFETCH(QString, reason);

    // The queue exists when the window lists the printers.
    const bool temporaryQueue = queue != ChosenQueue;
    if (temporaryQueue)
        QVERIFY(runCupsTool(mendTool, mendArguments));
    choosePrinter(queue);
    std::optional<MainWindow> window(std::in_place);
    QCOMPARE(window->findChild<QComboBox *>(QStringLiteral("comboBoxPrinter"))->currentText(),
             queue);

    QVERIFY(m_scratch->writeEvent(30, 11, 0.5));
    const QSet<QString> before = m_jobs.jobs();
    QVERIFY(runCupsTool(breakTool, breakArguments));
    const bool waited = printNowAndWaitForPrinter(*window);
    QVERIFY(runCupsTool(mendTool, mendArguments));
    QVERIFY(waited);
    QCOMPARE(m_log->count(QStringLiteral("Print on printer \"%1\" failed: %2").arg(queue, reason)),
             1);
    QCOMPARE(m_jobs.newJobsWhenIdle(before), QStringList());

    // The printer is back: the next run prints the same results after all.
    QVERIFY(printNowAndWaitForPrinter(*window));
    const QString job = onlyNewJob(before);
    QCOMPARE(jobQueue(job), queue);
    QVERIFY(pdfText(m_jobs.filePath(job)).contains(Title));

    window.reset();
    if (temporaryQueue)
        QVERIFY(runCupsTool(QStringLiteral("lpadmin"), {QStringLiteral("-x"), queue}));
}

void TestPrintCycle::printInProgressSurvivesNextRun()
{
    MainWindow window;
    QVERIFY(m_scratch->writeEvent(30, 19, 0.3, QStringLiteral("Morning Cup")));
    const QSet<QString> before = m_jobs.jobs();

    // The moment the first page is handed to the printer, new results come
    // in and the next run starts.
    auto *printer = window.printCycle()->findChild<PagePrinter *>();
    bool nextRunStarted = false;
    connect(printer, &PagePrinter::started, this, [&] {
        if (nextRunStarted)
            return;
        nextRunStarted = true;
        QVERIFY(m_scratch->writeEvent(30, 19, 1.0, QStringLiteral("Evening Cup")));
        invokeSlot(&window, "printPage");
    });
    invokeSlot(&window, "printPage");
    QTRY_COMPARE_WITH_TIMEOUT(int((m_jobs.jobs() - before).size()), 2, WaitMs);

    const QStringList jobs = m_jobs.newJobsWhenIdle(before);
    QCOMPARE(jobs.size(), 2);
    QVERIFY(pdfText(m_jobs.filePath(jobs.at(0))).contains(QStringLiteral("Morning Cup")));
    QVERIFY(pdfText(m_jobs.filePath(jobs.at(1))).contains(QStringLiteral("Evening Cup")));
}

void TestPrintCycle::closingTheWindowLetsThePrintFinish()
{
    auto *window = new MainWindow;
    QVERIFY(m_scratch->writeEvent(30, 23, 1.0));
    const QSet<QString> before = m_jobs.jobs();
    // The window goes as soon as control is back in the event loop, while
    // the page it handed over is still being printed.
    connect(window->printCycle()->findChild<PagePrinter *>(), &PagePrinter::started, window,
            &QObject::deleteLater, Qt::QueuedConnection);
    QSignalSpy destroyed(window, &QObject::destroyed);
    invokeSlot(window, "printPage");
    QVERIFY(destroyed.wait(WaitMs));

    const QString job = onlyNewJob(before);
    QCOMPARE(jobQueue(job), ChosenQueue);
    QVERIFY(pdfText(m_jobs.filePath(job)).contains(Title));
}

void TestPrintCycle::closingStartsNothingNew()
{
    auto *window = new MainWindow;
    QVERIFY(m_scratch->writeEvent(30, 29, 1.0, QStringLiteral("Morning Cup")));
    const QSet<QString> before = m_jobs.jobs();
    // Every report run that gets as far as writing names its file.
    const auto runs = [this] {
        int count = 0;
        for (const QString &line : m_log->lines())
            count += line.startsWith(QLatin1String("File name is"));
        return count;
    };

    // The first page is being printed; new results come in, a second run
    // hands its page over, and the countdown is one tick from its end. Then
    // the window is closed. While it waits for the pages in hand, the
    // countdown's tick comes due: it may start nothing, nor touch the form
    // the window has let go.
    connect(window->printCycle()->findChild<PagePrinter *>(), &PagePrinter::started, window, [&] {
        if (runs() != 1)
            return;
        QVERIFY(m_scratch->writeEvent(30, 29, 0.5, QStringLiteral("Evening Cup")));
        invokeSlot(window, "printPage");
        const int period =
            60 * window->findChild<QSpinBox *>(QStringLiteral("spinBoxInterval"))->value();
        for (int tick = 1; tick < period; ++tick)
            invokeSlot(window, "update");
        QTimer::singleShot(0, window, [window] { delete window; });
    });
    QSignalSpy destroyed(window, &QObject::destroyed);
    invokeSlot(window, "printPage");
    QVERIFY(destroyed.wait(WaitMs));
    // Let whatever the closed window left behind come due.
    QTest::qWait(1500);

    QCOMPARE(runs(), 2);
    const QStringList jobs = m_jobs.newJobsWhenIdle(before);
    QCOMPARE(jobs.size(), 2);
    QVERIFY(pdfText(m_jobs.filePath(jobs.first())).contains(QStringLiteral("Morning Cup")));
    QVERIFY(pdfText(m_jobs.filePath(jobs.last())).contains(QStringLiteral("Evening Cup")));
}

QTEST_MAIN(TestPrintCycle)
#include "tst_printcycle.moc"
