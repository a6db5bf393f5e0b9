// Pages reach the named queue of the private print server as real PDF jobs;
// a printer that cannot take the job is reported and nothing is queued.

#include "pageprinter.h"
#include "reportview.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "testkit.h"

// Drives PagePrinter against queues of the print server that ctest starts, and reads each printed
// job back through CaptureFolder.
class TestPagePrinter : public QObject
{
    Q_OBJECT

public:
    // Qt WebEngine needs this attribute set before the application object exists, which is why it
    // is set here rather than in initTestCase.
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void initTestCase();
    void printsOnTheNamedQueue();
    void printsInProgressAllFinish();
    void unavailablePrinterIsReported_data();
    void unavailablePrinterIsReported();

private:
    // A view that has loaded a page headed `heading`, ready to print.
    QWebEngineView *loadedPage(const ScratchHome &scratch, const QString &heading);
    // Prints and waits for the outcome.
    bool print(QWebEngineView *view, const QString &printer);

    CaptureFolder m_jobs;
    QWebEngineProfile *m_profile = nullptr;
};

void TestPagePrinter::initTestCase()
{
    // Without the print server, every later check would fail for the wrong reason, so the whole
    // case stops here with a hint.
    QVERIFY2(m_jobs.isAvailable(), "run through ctest, which starts the private print server");
    // One profile, parented to the test object, is shared by every view the tests create.
    m_profile = CreateReportProfile(this);
}

QWebEngineView *TestPagePrinter::loadedPage(const ScratchHome &scratch, const QString &heading)
{
    const QString path = QDir(scratch.temp()).filePath(heading + QStringLiteral(".html"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return nullptr;
    // The names are written as HTML entities, so the file stays ASCII. The PDF must still contain
    // the decoded letters, as checked after the first print.
    file.write("<html><body><h1>" + heading.toLatin1() +
               "</h1><p>S&#233;bastien M&#252;ller</p><p>&#197;sa &#216;deg&#229;rd</p>"
               "</body></html>");
    file.close();

    const QUrl url = QUrl::fromLocalFile(path);
    auto *view = CreateReportView(m_profile, url);
    // The spy is connected before setUrl, so a load that finishes quickly is not missed.
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    view->setUrl(url);
    // A timeout after 60 s, or a load reported as failed, both give null, and the view is deleted.
    if (!loaded.wait(60000) || !loaded.first().first().toBool()) {
        delete view;
        return nullptr;
    }
    return view;
}

bool TestPagePrinter::print(QWebEngineView *view, const QString &printer)
{
    PagePrinter pagePrinter;
    // -1 means the callback has not run yet. The callback stores the bool as 0 or 1.
    int outcome = -1;
    pagePrinter.print(view, printer, [&outcome](bool printed) { outcome = printed; });
    // This is true only if the callback ran within 60 s and reported success. A timeout counts as
    // a failed print.
    return WaitUntil([&outcome] { return outcome != -1; }, 60000) && outcome == 1;
}

void TestPagePrinter::printsOnTheNamedQueue()
{
    ScratchHome scratch;
    // Jobs already in the folder are snapshotted, so only jobs from this print are counted.
    const QSet<QString> before = m_jobs.jobs();
    QWebEngineView *view = loadedPage(scratch, QStringLiteral("Provisional results"));
    QVERIFY(view);

    QVERIFY(print(view, QStringLiteral("Vesk_B")));

    const QStringList jobs = m_jobs.newJobsWhenIdle(before);
    // Exactly one job must arrive, on the queue that was named, holding a single page.
    QCOMPARE(jobs.size(), 1);
    QCOMPARE(JobQueue(jobs.first()), QStringLiteral("Vesk_B"));
    const QString pdf = m_jobs.filePath(jobs.first());
    QCOMPARE(PdfPageCount(pdf), 1);
    const QString text = PdfText(pdf);
    QVERIFY2(text.contains(QStringLiteral("Provisional results")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Sébastien Müller")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Åsa Ødegård")), qPrintable(text));
}

void TestPagePrinter::printsInProgressAllFinish()
{
    ScratchHome scratch;
    const QSet<QString> before = m_jobs.jobs();
    QWebEngineView *first = loadedPage(scratch, QStringLiteral("First page"));
    QWebEngineView *second = loadedPage(scratch, QStringLiteral("Second page"));
    QVERIFY(first && second);

    // The second print starts while the first is still being rendered.
    PagePrinter pagePrinter;
    // The spy is attached before the first print, so the idle signal that follows both prints is
    // caught.
    QSignalSpy idle(&pagePrinter, &PagePrinter::idle);
    int printed = 0;
    pagePrinter.print(first, QStringLiteral("Vesk_A"), [&printed](bool ok) { printed += ok; });
    // The first print is still running when the second is requested, so PagePrinter has to take a
    // print while busy.
    QVERIFY(pagePrinter.isPrinting());
    pagePrinter.print(second, QStringLiteral("Vesk_C"), [&printed](bool ok) { printed += ok; });
    // Idle must come only after both prints are done. Each callback adds 1 on success, so both
    // must succeed.
    QVERIFY(idle.wait(60000));
    QCOMPARE(printed, 2);

    const QStringList jobs = m_jobs.newJobsWhenIdle(before);
    QCOMPARE(jobs.size(), 2);
    // The jobs arrive in the order they were sent, each on its own queue.
    QCOMPARE(JobQueue(jobs.at(0)), QStringLiteral("Vesk_A"));
    QCOMPARE(JobQueue(jobs.at(1)), QStringLiteral("Vesk_C"));
    QVERIFY(PdfText(m_jobs.filePath(jobs.at(0))).contains(QStringLiteral("First page")));
    QVERIFY(PdfText(m_jobs.filePath(jobs.at(1))).contains(QStringLiteral("Second page")));
}

void TestPagePrinter::unavailablePrinterIsReported_data()
{
    QTest::addColumn<QString>("printer");
    QTest::addColumn<QString>("breakTool");
    QTest::addColumn<QString>("mendTool");
    QTest::addColumn<QString>("reason");

    QTest::newRow("stopped") << QStringLiteral("Vesk_B") << QStringLiteral("cupsdisable")
                             << QStringLiteral("cupsenable")
                             << QStringLiteral("printer is stopped");
    QTest::newRow("rejecting jobs")
        << QStringLiteral("Vesk_B") << QStringLiteral("cupsreject") << QStringLiteral("cupsaccept")
        << QStringLiteral("printer is not accepting jobs");
    // A missing queue and an empty printer name need no tool to break them. The empty name expects
    // "no printer is installed".
    QTest::newRow("missing") << QStringLiteral("No_Such_Queue") << QString() << QString()
                             << QStringLiteral("no such printer");
    QTest::newRow("none installed")
        << QString() << QString() << QString() << QStringLiteral("no printer is installed");
}

void TestPagePrinter::unavailablePrinterIsReported()
{
    QFETCH(QString, printer);
    QFETCH(QString, breakTool);
    QFETCH(QString, mendTool);
    QFETCH(QString, reason);

    ScratchHome scratch;
    const QSet<QString> before = m_jobs.jobs();
    QWebEngineView *view = loadedPage(scratch, QStringLiteral("Unprinted"));
    QVERIFY(view);
    if (!breakTool.isEmpty())
        QVERIFY(RunCupsTool(breakTool, {printer}));

    // The log starts before the print, so it captures exactly the warnings this print emits.
    WarningLog log;
    const bool printed = print(view, printer);
    // The queue is mended before any check. A failing QVERIFY returns at once and would otherwise
    // leave Vesk_B broken for the tests that follow.
    if (!mendTool.isEmpty())
        QVERIFY(RunCupsTool(mendTool, {printer}));

    QVERIFY(!printed);
    // Exactly one warning line is expected. For an empty printer name it reads with empty quotes.
    QCOMPARE(
        log.lines(),
        QStringList(QStringLiteral("Print on printer \"%1\" failed: %2").arg(printer, reason)));
    // A failed print must leave no job behind on any queue.
    QCOMPARE(m_jobs.newJobsWhenIdle(before), QStringList());
}

QTEST_MAIN(TestPagePrinter)
#include "tst_pageprinter.moc"
