// Results reach the named queue of the private print server as real PDF
// jobs, laid out for the queue's own paper; a printer that cannot take the
// job, a renderer that dies and a print system that hangs are each a failed
// print, reported, with nothing queued and the window never kept waiting.

#include "pageprinter.h"
#include "printsystem.h"
#include "reportview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <csignal>
#include <optional>

#include "testsupport.h"

namespace {

const int WaitMs = 60000;
constexpr double PointsPerMm = 72 / 25.4;

// A class of `rows` competitors, with names that show accents.
ResultSection makeSection(const QString &key, int rows, const QString &longName = QString())
{
    ResultSection section;
    section.key = key;
    section.columns = {{QString(), false},
                       {QStringLiteral("Name"), false},
                       {QStringLiteral("Class"), false},
                       {QStringLiteral("Club"), false},
                       {QStringLiteral("Time"), true}};
    for (int i = 1; i <= rows; ++i) {
        const QString name = i == 1 && !longName.isEmpty()
                                 ? longName
                                 : (i % 2 ? QStringLiteral("S\u00e9bastien M\u00fcller %1")
                                          : QStringLiteral("\u00c5sa \u00d8deg\u00e5rd %1"))
                                       .arg(i);
        section.rows.append(
            {QString::number(i), name, key, QStringLiteral("Lakeside OK"),
             QStringLiteral("%1:%2").arg(40 + i).arg(i % 60, 2, 10, QLatin1Char('0'))});
    }
    return section;
}

PrintRequest makeRequest(const ScratchHome &scratch, const QString &printer,
                         const QVector<ResultSection> &sections, bool narrow = false)
{
    PrintRequest request;
    request.printerName = printer;
    request.folder = scratch.temp();
    request.sheets.title = QStringLiteral("Lakeside Spring Cup");
    request.sheets.subtitle = QStringLiteral("Middle distance");
    request.sheets.narrow = narrow;
    request.sheets.sections = sections;
    request.sheets.printedAt = QDateTime(QDate(2026, 5, 17), QTime(14, 5));
    return request;
}

struct PdfWord
{
    QString text;
    double xMax = 0;
};

// The page size in points and every word's right edge, as pdftotext sees them.
struct PdfGeometry
{
    QSizeF page;
    QVector<PdfWord> words;
};

PdfGeometry readGeometry(const QString &pdf)
{
    bool ok = false;
    const QString xml = runTool(QStringLiteral("pdftotext"),
                                {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}, &ok);
    PdfGeometry geometry;
    const QRegularExpression page(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\""));
    const QRegularExpressionMatch pageMatch = page.match(xml);
    if (pageMatch.hasMatch())
        geometry.page = QSizeF(pageMatch.captured(1).toDouble(), pageMatch.captured(2).toDouble());
    const QRegularExpression word(
        QStringLiteral("<word xMin=\"[\\d.]+\" yMin=\"[\\d.]+\" xMax=\"([\\d.]+)\" "
                       "yMax=\"[\\d.]+\">([^<]*)</word>"));
    for (const QRegularExpressionMatch &match : word.globalMatch(xml))
        geometry.words.append({match.captured(2), match.captured(1).toDouble()});
    return geometry;
}

QString readPrintServerFile(const QString &name)
{
    return QString::fromLatin1(readFile(CaptureFolder().path() + QStringLiteral("/../") + name))
        .trimmed();
}

} // namespace

class TestPagePrinter : public QObject
{
    Q_OBJECT

public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void printsOnTheNamedQueue();
    void printsInProgressAllFinish();
    void unavailablePrinterIsReported_data();
    void unavailablePrinterIsReported();
    void printsOnTheQueuesOwnPaper_data();
    void printsOnTheQueuesOwnPaper();
    void everySheetSaysWhatItIs();
    void pageUsesASansFont();
    void rendererThatDiesIsAFailedPrint();
    void hungPrintSystemNeverFreezesTheWindow();

private:
    // Prints and waits for the outcome.
    PrintResult print(const PrintRequest &request);

    CaptureFolder m_jobs;
    QWebEngineProfile *m_profile = nullptr;
    PrintSystem *m_printSystem = nullptr;
};

void TestPagePrinter::initTestCase()
{
    QVERIFY2(m_jobs.isAvailable(), "run through ctest, which starts the private print server");
    m_profile = createReportProfile(this);
    m_printSystem = new PrintSystem(this);
    // Queues with driver files of their own paper.
    const QString ppds = QStringLiteral(VESK_SOURCE_DIR "/tests/data/ppd/");
    for (const auto &[queue, ppd] :
         {std::pair{"Vesk_Roll80", "roll80.ppd"}, std::pair{"Vesk_PaperA4", "a4-default.ppd"},
          std::pair{"Vesk_PaperLetter", "letter-default.ppd"}}) {
        QVERIFY(runCupsTool(QStringLiteral("lpadmin"),
                            {QStringLiteral("-p"), QLatin1String(queue), QStringLiteral("-E"),
                             QStringLiteral("-v"), QStringLiteral("capture:") + m_jobs.path(),
                             QStringLiteral("-P"), ppds + QLatin1String(ppd)}));
    }
}

void TestPagePrinter::cleanupTestCase()
{
    for (const char *queue : {"Vesk_Roll80", "Vesk_PaperA4", "Vesk_PaperLetter"})
        runCupsTool(QStringLiteral("lpadmin"), {QStringLiteral("-x"), QLatin1String(queue)});
}

PrintResult TestPagePrinter::print(const PrintRequest &request)
{
    PagePrinter pagePrinter(m_profile, m_printSystem);
    std::optional<PrintResult> outcome;
    pagePrinter.print(request, [&outcome](const PrintResult &result) { outcome = result; });
    if (!waitUntil([&outcome] { return outcome.has_value(); }, WaitMs)) {
        PrintResult none;
        none.failure = PrintFailure::Refused;
        none.reason = QStringLiteral("test: no outcome");
        return none;
    }
    return *outcome;
}

void TestPagePrinter::printsOnTheNamedQueue()
{
    ScratchHome scratch;
    const QSet<QString> before = m_jobs.jobs();
    const PrintResult result = print(
        makeRequest(scratch, QStringLiteral("Vesk_B"), {makeSection(QStringLiteral("M21"), 3)}));
    QVERIFY2(result.printed(), qPrintable(result.reason));
    QCOMPARE(result.sheets, 1);

    const QStringList jobs = m_jobs.newJobsWhenIdle(before);
    QCOMPARE(jobs.size(), 1);
    QCOMPARE(jobQueue(jobs.first()), QStringLiteral("Vesk_B"));
    const QString pdf = m_jobs.filePath(jobs.first());
    QCOMPARE(pdfPageCount(pdf), 1);
    const QString text = pdfText(pdf);
    QVERIFY2(text.contains(QStringLiteral("Lakeside Spring Cup")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("S\u00e9bastien M\u00fcller 1")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("\u00c5sa \u00d8deg\u00e5rd 2")), qPrintable(text));
    // The sheets' own file is gone once the page is out.
    QCOMPARE(QDir(scratch.temp()).entryList(QDir::Files), QStringList());
}

void TestPagePrinter::printsInProgressAllFinish()
{
    ScratchHome scratch;
    const QSet<QString> before = m_jobs.jobs();

    // The second print starts while the first is still being rendered.
    PagePrinter pagePrinter(m_profile, m_printSystem);
    QSignalSpy idle(&pagePrinter, &PagePrinter::idle);
    int printed = 0;
    const auto count = [&printed](const PrintResult &result) { printed += result.printed(); };
    pagePrinter.print(makeRequest(scratch, QStringLiteral("Vesk_A"),
                                  {makeSection(QStringLiteral("First class"), 2)}),
                      count);
    QVERIFY(pagePrinter.isPrinting());
    pagePrinter.print(makeRequest(scratch, QStringLiteral("Vesk_C"),
                                  {makeSection(QStringLiteral("Second class"), 2)}),
                      count);
    QVERIFY(idle.wait(WaitMs));
    QCOMPARE(printed, 2);

    const QStringList jobs = m_jobs.newJobsWhenIdle(before);
    QCOMPARE(jobs.size(), 2);
    QCOMPARE(jobQueue(jobs.at(0)), QStringLiteral("Vesk_A"));
    QCOMPARE(jobQueue(jobs.at(1)), QStringLiteral("Vesk_C"));
    QVERIFY(pdfText(m_jobs.filePath(jobs.at(0))).contains(QStringLiteral("First class")));
    QVERIFY(pdfText(m_jobs.filePath(jobs.at(1))).contains(QStringLiteral("Second class")));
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
    if (!breakTool.isEmpty())
        QVERIFY(runCupsTool(breakTool, {printer}));

    WarningLog log;
    const PrintResult result =
        print(makeRequest(scratch, printer, {makeSection(QStringLiteral("Unprinted"), 2)}));
    if (!mendTool.isEmpty())
        QVERIFY(runCupsTool(mendTool, {printer}));

    QVERIFY(!result.printed());
    QCOMPARE(result.reason, reason);
    QCOMPARE(
        log.lines(),
        QStringList(QStringLiteral("Print on printer \"%1\" failed: %2").arg(printer, reason)));
    QCOMPARE(m_jobs.newJobsWhenIdle(before), QStringList());
}

void TestPagePrinter::printsOnTheQueuesOwnPaper_data()
{
    QTest::addColumn<QString>("queue");
    QTest::addColumn<bool>("narrow");
    QTest::addColumn<QSizeF>("paperMm");
    QTest::addColumn<double>("marginMm");

    QTest::newRow("80 mm roll, narrow") << "Vesk_Roll80" << true << QSizeF(80, 200) << 3.0;
    QTest::newRow("80 mm roll, wide") << "Vesk_Roll80" << false << QSizeF(80, 200) << 3.0;
    QTest::newRow("A4 by default") << "Vesk_PaperA4" << false << QSizeF(210, 297) << 5.0;
    QTest::newRow("Letter by default")
        << "Vesk_PaperLetter" << false << QSizeF(215.9, 279.4) << 6.35;
}

void TestPagePrinter::printsOnTheQueuesOwnPaper()
{
    QFETCH(QString, queue);
    QFETCH(bool, narrow);
    QFETCH(QSizeF, paperMm);
    QFETCH(double, marginMm);

    ScratchHome scratch;
    const QSet<QString> before = m_jobs.jobs();
    // A pasted e-mail address as a name: one long unbroken word.
    const QString longName = QStringLiteral("registration.desk.of.the.lakeside.club@example.org");
    const PrintResult result = print(
        makeRequest(scratch, queue, {makeSection(QStringLiteral("M21"), 60, longName)}, narrow));
    QVERIFY2(result.printed(), qPrintable(result.reason));

    const QStringList jobs = m_jobs.newJobsWhenIdle(before);
    QCOMPARE(jobs.size(), 1);
    const QString pdf = m_jobs.filePath(jobs.first());
    QCOMPARE(pdfPageCount(pdf), result.sheets);
    const PdfGeometry geometry = readGeometry(pdf);
    const QString size =
        QStringLiteral("%1 x %2 pt").arg(geometry.page.width()).arg(geometry.page.height());
    QVERIFY2(qAbs(geometry.page.width() - paperMm.width() * PointsPerMm) < 1, qPrintable(size));
    QVERIFY2(qAbs(geometry.page.height() - paperMm.height() * PointsPerMm) < 1, qPrintable(size));

    // Nothing reaches into the right margin, and the last column, the
    // time, is on paper for every competitor.
    const double rightEdge = (paperMm.width() - marginMm) * PointsPerMm + 0.5;
    QStringList times;
    for (const PdfWord &word : geometry.words) {
        QVERIFY2(word.xMax <= rightEdge,
                 qPrintable(QStringLiteral("%1 ends at %2 pt").arg(word.text).arg(word.xMax)));
        times.append(word.text);
    }
    for (int i = 1; i <= 60; ++i)
        QVERIFY(times.contains(
            QStringLiteral("%1:%2").arg(40 + i).arg(i % 60, 2, 10, QLatin1Char('0'))));
}

void TestPagePrinter::everySheetSaysWhatItIs()
{
    ScratchHome scratch;
    const QSet<QString> before = m_jobs.jobs();
    PrintRequest request = makeRequest(
        scratch, QStringLiteral("Vesk_PaperA4"),
        {makeSection(QStringLiteral("M21"), 120), makeSection(QStringLiteral("W21"), 5)});
    request.sheets.sectionPerSheet = true;
    const PrintResult result = print(request);
    QVERIFY2(result.printed(), qPrintable(result.reason));

    const QString pdf = m_jobs.filePath(m_jobs.newJobsWhenIdle(before).value(0));
    const int pages = pdfPageCount(pdf);
    QCOMPARE(pages, result.sheets);
    QVERIFY(pages >= 3);
    bool ok = false;
    for (int page = 1; page <= pages; ++page) {
        const QString text =
            runTool(QStringLiteral("pdftotext"),
                    {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                     QString::number(page), QStringLiteral("-layout"), pdf, QStringLiteral("-")},
                    &ok)
                .simplified();
        QVERIFY2(text.contains(QStringLiteral("Lakeside Spring Cup")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("printed 17 May 2026, 14:05")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Name Class Club Time")), qPrintable(text));
        const bool lastPage = page == pages;
        // The long class runs over several sheets, each headed and
        // numbered; the short one starts a sheet of its own.
        QVERIFY2(text.contains(lastPage ? QStringLiteral("W21") : QStringLiteral("M21")),
                 qPrintable(text));
        QVERIFY2(text.contains(lastPage
                                   ? QStringLiteral("Sheet 1 of 1")
                                   : QStringLiteral("Sheet %1 of %2").arg(page).arg(pages - 1)),
                 qPrintable(text));
        if (page > 1 && !lastPage)
            QVERIFY2(text.contains(QStringLiteral("M21 (continued)")), qPrintable(text));
    }
    // Every row is whole on one sheet: each competitor's name and time
    // stand together on one line.
    const QString layout = runTool(QStringLiteral("pdftotext"),
                                   {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, &ok);
    for (int i = 1; i <= 120; ++i) {
        const QRegularExpression row(
            QStringLiteral("\\b%1 .*M\u00fcller %1|\\b%1 .*deg\u00e5rd %1").arg(i));
        QVERIFY2(row.match(layout).hasMatch(), qPrintable(QString::number(i)));
    }
}

void TestPagePrinter::pageUsesASansFont()
{
    ScratchHome scratch;
    const QSet<QString> before = m_jobs.jobs();
    const PrintResult result = print(
        makeRequest(scratch, QStringLiteral("Vesk_B"), {makeSection(QStringLiteral("M21"), 3)}));
    QVERIFY2(result.printed(), qPrintable(result.reason));
    bool ok = false;
    const QString fonts = runTool(QStringLiteral("pdffonts"),
                                  {m_jobs.filePath(m_jobs.newJobsWhenIdle(before).value(0))}, &ok);
    QVERIFY(ok);
    QVERIFY2(fonts.contains(QStringLiteral("LiberationSans")), qPrintable(fonts));
    QVERIFY2(!fonts.contains(QStringLiteral("Serif")), qPrintable(fonts));
}

void TestPagePrinter::rendererThatDiesIsAFailedPrint()
{
    ScratchHome scratch;
    const QSet<QString> before = m_jobs.jobs();
    PagePrinter pagePrinter(m_profile, m_printSystem);
    // While the sheets are being made into PDF, their renderer is killed,
    // as the out-of-memory killer does. (A kill in the very moment the
    // print starts trips a check inside the web engine itself.)
    connect(&pagePrinter, &PagePrinter::rendering, this, [] {
        QTimer::singleShot(300, [] {
            for (QWidget *widget : QApplication::allWidgets()) {
                if (auto *view = qobject_cast<QWebEngineView *>(widget)) {
                    if (view->page()->renderProcessPid() > 0)
                        ::kill(pid_t(view->page()->renderProcessPid()), SIGKILL);
                }
            }
        });
    });
    WarningLog log;
    std::optional<PrintResult> outcome;
    pagePrinter.print(
        makeRequest(scratch, QStringLiteral("Vesk_B"), {makeSection(QStringLiteral("M21"), 400)}),
        [&outcome](const PrintResult &result) { outcome = result; });
    QVERIFY(waitUntil([&outcome] { return outcome.has_value(); }, WaitMs));
    QVERIFY(!outcome->printed());
    QCOMPARE(outcome->failure, PrintFailure::RenderFailed);
    QCOMPARE(log.lines().size(), 1);
    QVERIFY2(log.lines().first().startsWith(QStringLiteral("Print on printer \"Vesk_B\" failed: ")),
             qPrintable(log.lines().first()));
    QCOMPARE(m_jobs.newJobsWhenIdle(before), QStringList());

    // A new page gets a new renderer.
    disconnect(&pagePrinter, &PagePrinter::rendering, this, nullptr);
    QVERIFY(print(makeRequest(scratch, QStringLiteral("Vesk_B"),
                              {makeSection(QStringLiteral("M21"), 3)}))
                .printed());
    QCOMPARE(m_jobs.newJobsWhenIdle(before).size(), 1);
}

void TestPagePrinter::hungPrintSystemNeverFreezesTheWindow()
{
    bool ok = false;
    const pid_t scheduler = pid_t(readPrintServerFile(QStringLiteral("cupsd.pid")).toInt(&ok));
    QVERIFY(ok && scheduler > 0);
    ScratchHome scratch;
    const QSet<QString> before = m_jobs.jobs();

    // The scheduler still accepts connections but answers nothing.
    QVERIFY(::kill(scheduler, SIGSTOP) == 0);
    auto resume = qScopeGuard([scheduler] { ::kill(scheduler, SIGCONT); });

    // The event loop keeps turning meanwhile: the longest gap between ticks.
    QElapsedTimer sinceTick;
    qint64 longestGapMs = 0;
    QTimer ticks;
    connect(&ticks, &QTimer::timeout, this,
            [&] { longestGapMs = std::max(longestGapMs, sinceTick.restart()); });
    sinceTick.start();
    ticks.start(50);

    QElapsedTimer elapsed;
    elapsed.start();
    WarningLog log;
    const PrintResult result = print(
        makeRequest(scratch, QStringLiteral("Vesk_B"), {makeSection(QStringLiteral("M21"), 3)}));
    ticks.stop();
    QVERIFY(!result.printed());
    QCOMPARE(result.failure, PrintFailure::PrintSystemSilent);
    QVERIFY(elapsed.elapsed() < 2 * PrintSystem::AnswerLimitMs);
    QVERIFY2(longestGapMs < 1000, qPrintable(QString::number(longestGapMs)));
    QCOMPARE(log.lines(),
             QStringList(QStringLiteral("Print on printer \"Vesk_B\" failed: the print system did "
                                        "not answer in time")));

    // Once it answers again, pages go out again.
    resume.dismiss();
    ::kill(scheduler, SIGCONT);
    QVERIFY(waitUntil(
        [&] {
            return print(makeRequest(scratch, QStringLiteral("Vesk_B"),
                                     {makeSection(QStringLiteral("M21"), 3)}))
                .printed();
        },
        WaitMs));
    const QStringList jobs = m_jobs.newJobsWhenIdle(before);
    QVERIFY2(jobs.size() == 1, qPrintable(jobs.join(QLatin1Char(' '))));
}

QTEST_MAIN(TestPagePrinter)
#include "tst_pageprinter.moc"
