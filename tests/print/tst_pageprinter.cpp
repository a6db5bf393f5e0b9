// Results reach the named queue of the private print server as real PDF
// jobs, laid out for the queue's own paper, every word whole and on the
// paper; a printer that cannot take the job, paper too small for a sheet and
// a print system that hangs are each a failed print, reported, with nothing
// queued and the window never kept waiting.

#include "pageprinter.h"
#include "printsystem.h"
#include "reportmarkup.h"
#include "resultcolumns.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <optional>

#include "testsupport.h"

namespace {

// Upper bound of 60 seconds on every wait here: for a print's outcome in print(), for the idle
// signal, and for the retries once the print system answers again.
const int WaitMs = 60000;
constexpr double PointsPerMm = 72 / 25.4;

QString rowTime(int row)
{
    // Minutes are 40 plus the row and seconds are the row modulo 60, padded to two digits: row 2
    // gives "42:02" and row 61 gives "101:01". For rows below 60 the result is one word unique to
    // its row, which wordHeight needs.
    return QStringLiteral("%1:%2").arg(40 + row).arg(row % 60, 2, 10, QLatin1Char('0'));
}

// A class of `rows` competitors, with names that show accents.
ResultSection makeSection(const QString &key, int rows, const QString &longName = QString())
{
    // Each row holds five cells in this order: place, name, class (the section key), club and
    // time. Later tests index them by position, with the name at 1, the class at 2, the club at 3
    // and the time at 4.
    ResultSection section;
    section.key = key;
    section.columns = TestColumns::Normal;
    for (int i = 1; i <= rows; ++i) {
        // Only row 1 takes longName, and only when it is non-empty. Other rows alternate between
        // two accented names by parity and end in the row number, so every name in a section is
        // distinct.
        const QString name = i == 1 && !longName.isEmpty()
                                 ? longName
                                 : (i % 2 ? QStringLiteral("S\u00e9bastien M\u00fcller %1")
                                          : QStringLiteral("\u00c5sa \u00d8deg\u00e5rd %1"))
                                       .arg(i);
        section.rows.append(
            {QString::number(i), name, key, QStringLiteral("Lakeside OK"), rowTime(i)});
    }
    return section;
}

// Title, subtitle and printing time are fixed so that the sheet tests can look for literal text. A
// request left with the default narrow flag gets the wide layout.
PrintRequest makeRequest(const QString &printer, const QVector<ResultSection> &sections,
                         bool narrow = false)
{
    PrintRequest request;
    request.printerName = printer;
    request.sheets.title = QStringLiteral("Lakeside Spring Cup");
    request.sheets.subtitle = QStringLiteral("Middle distance");
    request.sheets.narrow = narrow;
    request.sheets.sections = sections;
    request.sheets.printedAt = QDateTime(QDate(2026, 5, 17), QTime(14, 5));
    return request;
}

// The longest texts results bring: long names and clubs, a club that is
// one unbroken word of 60 letters, classes whose runners come from other
// classes, and hours-long times.
const QString UnbrokenWord =
    QStringLiteral("Kristiansandsorienteringsklubbensungdomsavdelingogveteranlag");
// Four clubs. Taken with the three names below, rows cycle through twelve name and club pairings
// before the pattern repeats.
const QStringList LongClubs = {
    QStringLiteral("Orienteering Club of Great Britain and Northern Ireland"), UnbrokenWord,
    QStringLiteral("K\u00f6ln Orienteering"), QStringLiteral("Hj\u00f8rring OK")};
// Names are chosen by serial modulo 3, clubs by serial modulo 4. Serial 1 therefore gets the
// second name and the unbroken club word.
const QStringList LongNames = {QStringLiteral("Lise Lotte Van der Berg"),
                               QStringLiteral("Si\u00f4bh\u00e1n \u00d8stergaard"),
                               QStringLiteral("Jean Paul Fern\u00e1ndez")};

// The serial runs on across all three classes, so the " (n)" tag makes each name unique in the
// whole document. With 25 rows per class it reaches 75. Each serial that is a multiple of 3 gets
// the class "Open Short", which differs from its section's heading, so that cell must appear on
// the sheet. The time is 1:ss:ii, with ss the serial and ii the row, each modulo 60: serial 26,
// row 1 of "Men Elite" gives "1:26:01".
QVector<ResultSection> longTextSections(int rowsPerClass)
{
    QVector<ResultSection> sections;
    int serial = 0;
    for (const QString &key :
         {QStringLiteral("Open Long"), QStringLiteral("Men Elite"), QStringLiteral("W21")}) {
        ResultSection section;
        section.key = key;
        section.columns = TestColumns::Normal;
        for (int i = 1; i <= rowsPerClass; ++i) {
            ++serial;
            // A tag of its own in every name, to find the row by.
            section.rows.append(
                {QString::number(i),
                 LongNames.at(serial % LongNames.size()) + QStringLiteral(" (%1)").arg(serial),
                 serial % 3 ? key : QStringLiteral("Open Short"),
                 LongClubs.at(serial % LongClubs.size()),
                 QStringLiteral("1:%1:%2")
                     .arg(serial % 60, 2, 10, QLatin1Char('0'))
                     .arg(i % 60, 2, 10, QLatin1Char('0'))});
        }
        sections.append(section);
    }
    return sections;
}

QString withoutBlanks(QString text)
{
    // Every whitespace character goes, so a name wrapped over two lines or spaced differently by
    // text extraction still matches.
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// The pages on which `text` stands, blanks and line breaks aside.
QVector<int> pagesWith(const QVector<PdfPage> &pages, const QString &text)
{
    // Holds zero-based page indices. Both the page text and the needle are stripped of blanks
    // before the substring test.
    QVector<int> found;
    for (int i = 0; i < pages.size(); ++i) {
        if (withoutBlanks(pages.at(i).drawnText).contains(withoutBlanks(text)))
            found.append(i);
    }
    return found;
}

// The height of the largest word `text` in the document, as drawn.
double wordHeight(const QVector<PdfPage> &pages, const QString &text)
{
    // A word counts only if it equals `text` exactly, so `text` must be a single extracted word.
    // The result is 0 when no word matches, and callers treat that as a failure.
    double height = 0;
    for (const PdfPage &page : pages) {
        for (const PdfWord &word : page.words) {
            if (word.text == text)
                height = std::max(height, word.height());
        }
    }
    return height;
}

QString readPrintServerFile(const QString &name)
{
    // The path is taken from the parent of the capture folder. The contents are read as Latin-1
    // and trimmed so that a trailing newline does not spoil a later toInt().
    return QString::fromLatin1(readFile(CaptureFolder().path() + QStringLiteral("/../") + name))
        .trimmed();
}

} // namespace

class TestPagePrinter : public QObject
{
    Q_OBJECT

private slots:
    // initTestCase runs once before the first slot and adds the paper queues that later slots
    // print to. cleanupTestCase removes them after the last slot.
    void initTestCase();
    void cleanupTestCase();
    void printsOnTheNamedQueue();
    void printsInProgressAllFinish();
    void unavailablePrinterIsReported_data();
    void unavailablePrinterIsReported();
    void everyWordWholeOnThePaper_data();
    void everyWordWholeOnThePaper();
    void narrowTypeIsLarger();
    void everySheetSaysWhatItIs();
    void scoreRowShowsAllItsValues();
    void pageUsesLiberationSans();
    void paperTooSmallIsAFailedPrint();
    void hungPrintSystemNeverFreezesTheWindow();

private:
    // Prints and waits for the outcome.
    PrintResult print(const PrintRequest &request);
    // Prints and reads the one job it made back; empty when it failed.
    QVector<PdfPage> printAndRead(const PrintRequest &request, PrintResult *result = nullptr);

    // Printed jobs land here. Each test takes a jobs() snapshot before printing, so that
    // newJobsWhenIdle reports only the jobs made since then.
    CaptureFolder m_jobs;
    // Created in initTestCase with the test object as parent, and shared by every PagePrinter the
    // tests make.
    PrintSystem *m_printSystem = nullptr;
};

void TestPagePrinter::initTestCase()
{
    // Without the capture folder no job can be inspected, so the whole run stops here with the
    // hint.
    QVERIFY2(m_jobs.isAvailable(), "run through ctest, which starts the private print server");
    m_printSystem = new PrintSystem(this);
    // Queues with driver files of their own paper.
    const QString ppds = QStringLiteral(VESK_SOURCE_DIR "/tests/data/ppd/");
    // Each queue gets a driver file whose default paper the layout tests expect. With lpadmin, -p
    // names the queue, -E enables it and lets it accept jobs, -v points its device at the capture
    // folder, and -P sets the PPD.
    for (const auto &[queue, ppd] :
         {std::pair{"Vesk_Roll80", "roll80.ppd"}, std::pair{"Vesk_PaperA4", "a4-default.ppd"},
          std::pair{"Vesk_PaperLetter", "letter-default.ppd"},
          std::pair{"Vesk_Tiny", "tiny.ppd"}}) {
        QVERIFY(runCupsTool(QStringLiteral("lpadmin"),
                            {QStringLiteral("-p"), QLatin1String(queue), QStringLiteral("-E"),
                             QStringLiteral("-v"), QStringLiteral("capture:") + m_jobs.path(),
                             QStringLiteral("-P"), ppds + QLatin1String(ppd)}));
    }
}

void TestPagePrinter::cleanupTestCase()
{
    // Removal results are ignored, so one queue that cannot be removed does not keep the others in
    // place.
    for (const char *queue : {"Vesk_Roll80", "Vesk_PaperA4", "Vesk_PaperLetter", "Vesk_Tiny"})
        runCupsTool(QStringLiteral("lpadmin"), {QStringLiteral("-x"), QLatin1String(queue)});
}

PrintResult TestPagePrinter::print(const PrintRequest &request)
{
    // A fresh PagePrinter for each call, destroyed on return. The callback only stores the result,
    // and waitUntil polls until it has arrived.
    PagePrinter pagePrinter(m_printSystem);
    std::optional<PrintResult> outcome;
    pagePrinter.print(request, [&outcome](const PrintResult &result) { outcome = result; });
    if (!waitUntil([&outcome] { return outcome.has_value(); }, WaitMs)) {
        // A timeout becomes a refused print with a test-only reason. Callers then fail on
        // printed() with a readable reason instead of reading an empty optional.
        PrintResult none;
        none.failure = PrintFailure::Refused;
        none.reason = QStringLiteral("test: no outcome");
        return none;
    }
    return *outcome;
}

// The out-parameter is filled even when the print fails. An empty vector means a failed print or
// anything other than exactly one new job. A page count that differs from sheetsPrinted is only
// warned about, so callers that care compare the two themselves.
QVector<PdfPage> TestPagePrinter::printAndRead(const PrintRequest &request, PrintResult *result)
{
    const QSet<QString> before = m_jobs.jobs();
    const PrintResult printed = print(request);
    if (result)
        *result = printed;
    if (!printed.printed()) {
        qWarning("test: print failed: %s", qPrintable(printed.reason));
        return {};
    }
    const QStringList jobs = m_jobs.newJobsWhenIdle(before);
    if (jobs.size() != 1) {
        qWarning("test: %d jobs arrived", int(jobs.size()));
        return {};
    }
    const QVector<PdfPage> pages = readPdfPages(m_jobs.filePath(jobs.first()));
    if (pages.size() != printed.sheetsPrinted.size())
        qWarning("test: %d pages, %d sheets", int(pages.size()), int(printed.sheetsPrinted.size()));
    return pages;
}

void TestPagePrinter::printsOnTheNamedQueue()
{
    const QSet<QString> before = m_jobs.jobs();
    // Three rows fit on one sheet. The checks show that the job went to the queue named in the
    // request and that accented names survive into the PDF text.
    const PrintResult result =
        print(makeRequest(QStringLiteral("Vesk_B"), {makeSection(QStringLiteral("M21"), 3)}));
    QVERIFY2(result.printed(), qPrintable(result.reason));
    QCOMPARE(result.sheetsPrinted.size(), 1);

    const QStringList jobs = m_jobs.newJobsWhenIdle(before);
    QCOMPARE(jobs.size(), 1);
    QCOMPARE(jobQueue(jobs.first()), QStringLiteral("Vesk_B"));
    const QString pdf = m_jobs.filePath(jobs.first());
    QCOMPARE(pdfPageCount(pdf), 1);
    const QString text = pdfText(pdf);
    QVERIFY2(text.contains(QStringLiteral("Lakeside Spring Cup")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("S\u00e9bastien M\u00fcller 1")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("\u00c5sa \u00d8deg\u00e5rd 2")), qPrintable(text));
}

void TestPagePrinter::printsInProgressAllFinish()
{
    const QSet<QString> before = m_jobs.jobs();

    // The second print starts while the first is still being rendered.
    PagePrinter pagePrinter(m_printSystem);
    // The spy is attached before the first print so that an early idle signal is not missed.
    // idle.wait returns once both prints are finished.
    QSignalSpy idle(&pagePrinter, &PagePrinter::idle);
    int printed = 0;
    // printed() converts to 0 or 1, so the count reaches 2 only when both callbacks report
    // success.
    const auto count = [&printed](const PrintResult &result) { printed += result.printed(); };
    pagePrinter.print(
        makeRequest(QStringLiteral("Vesk_A"), {makeSection(QStringLiteral("First class"), 2)}),
        count);
    // Confirms that the first print is still running, so the second request really arrives while
    // the first is in progress.
    QVERIFY(pagePrinter.isPrinting());
    pagePrinter.print(
        makeRequest(QStringLiteral("Vesk_C"), {makeSection(QStringLiteral("Second class"), 2)}),
        count);
    QVERIFY(idle.wait(WaitMs));
    QCOMPARE(printed, 2);

    const QStringList jobs = m_jobs.newJobsWhenIdle(before);
    QCOMPARE(jobs.size(), 2);
    // The jobs are expected in the order the prints were asked for, each on its own queue and
    // carrying its own class.
    QCOMPARE(jobQueue(jobs.at(0)), QStringLiteral("Vesk_A"));
    QCOMPARE(jobQueue(jobs.at(1)), QStringLiteral("Vesk_C"));
    QVERIFY(pdfText(m_jobs.filePath(jobs.at(0))).contains(QStringLiteral("First class")));
    QVERIFY(pdfText(m_jobs.filePath(jobs.at(1))).contains(QStringLiteral("Second class")));
}

void TestPagePrinter::unavailablePrinterIsReported_data()
{
    // breakTool takes the queue out of service before the print and mendTool puts it back. Rows
    // with no tools print to a queue that does not exist, or to an empty name that stands for no
    // printer at all.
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

    const QSet<QString> before = m_jobs.jobs();
    if (!breakTool.isEmpty())
        QVERIFY(runCupsTool(breakTool, {printer}));

    WarningLog log;
    const PrintResult result =
        print(makeRequest(printer, {makeSection(QStringLiteral("Unprinted"), 2)}));
    // The queue is mended before any assertion, so a failing check cannot leave the shared queue
    // stopped or rejecting jobs for later tests.
    if (!mendTool.isEmpty())
        QVERIFY(runCupsTool(mendTool, {printer}));

    QVERIFY(!result.printed());
    QCOMPARE(result.reason, reason);
    // Exactly one warning is logged, naming the printer in quotes: with an empty name it reads
    // Print on printer "" failed: no printer is installed.
    QCOMPARE(
        log.lines(),
        QStringList(QStringLiteral("Print on printer \"%1\" failed: %2").arg(printer, reason)));
    QCOMPARE(m_jobs.newJobsWhenIdle(before), QStringList());
}

void TestPagePrinter::everyWordWholeOnThePaper_data()
{
    // Paper size and margin in millimetres, as the queue's driver file sets them. The Letter row
    // is 8.5 by 11 inches, with quarter-inch margins of 6.35 mm.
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

void TestPagePrinter::everyWordWholeOnThePaper()
{
    QFETCH(QString, queue);
    QFETCH(bool, narrow);
    QFETCH(QSizeF, paperMm);
    QFETCH(double, marginMm);

    // Three classes of 25 rows make 75 rows. That is enough to spread over several sheets on every
    // paper listed.
    const int rowsPerClass = 25;
    const QVector<ResultSection> sections = longTextSections(rowsPerClass);
    PrintRequest request = makeRequest(queue, sections, narrow);
    request.sheets.title =
        QStringLiteral("Nordic Forest Championships 2024 - Middle Distance Final, Day Two");
    PrintResult result;
    const QVector<PdfPage> pages = printAndRead(request, &result);
    QCOMPARE(pages.size(), result.sheetsPrinted.size());
    QVERIFY(!pages.isEmpty());

    const double tolerance = 0.5;
    // The printable area in points. For A4 with a 5 mm margin it starts at about 14.17 points and
    // is about 566.9 by 813.5 points.
    const QRectF printable(marginMm * PointsPerMm, marginMm * PointsPerMm,
                           (paperMm.width() - 2 * marginMm) * PointsPerMm,
                           (paperMm.height() - 2 * marginMm) * PointsPerMm);
    for (int i = 0; i < pages.size(); ++i) {
        const PdfPage &page = pages.at(i);
        // The PDF page must match the queue's paper within 1 point, so the layout takes its size
        // from the queue.
        QVERIFY(qAbs(page.width - paperMm.width() * PointsPerMm) < 1);
        QVERIFY(qAbs(page.height - paperMm.height() * PointsPerMm) < 1);
        for (const PdfWord &word : page.words) {
            // Each word's box may overrun the printable area by at most half a point on any side.
            // The message names the page and the word's box.
            QVERIFY2(word.xMin >= printable.left() - tolerance &&
                         word.xMax <= printable.right() + tolerance &&
                         word.yMin >= printable.top() - tolerance &&
                         word.yMax <= printable.bottom() + tolerance,
                     qPrintable(QStringLiteral("page %1: %2 at %3,%4-%5,%6")
                                    .arg(i + 1)
                                    .arg(word.text)
                                    .arg(word.xMin)
                                    .arg(word.yMin)
                                    .arg(word.xMax)
                                    .arg(word.yMax)));
        }
        // No three dots or ellipsis character may appear, so no text was shortened to fit.
        QVERIFY2(!page.drawnText.contains(QStringLiteral("...")) &&
                     !page.drawnText.contains(QChar(0x2026)),
                 qPrintable(page.drawnText));
        QVERIFY2(
            page.drawnText.contains(QStringLiteral("Sheet %1 of %2").arg(i + 1).arg(pages.size())),
            qPrintable(page.drawnText));
        // pagesWith over this single page returns one index only when the long title is drawn on
        // it, even if it wraps.
        QCOMPARE(pagesWith({page}, request.sheets.title).size(), 1);
    }
    // Every row whole on exactly one sheet: its name, club and time there.
    for (const ResultSection &section : sections) {
        for (const QStringList &row : section.rows) {
            const QVector<int> namePages = pagesWith(pages, row.at(1));
            QVERIFY2(namePages.size() == 1, qPrintable(row.at(1)));
            for (int cell : {2, 3, 4}) {
                // The class cell is skipped when it equals the heading's class, because the sheet
                // names that class in the heading rather than in the row.
                if (cell == 2 && row.at(2) == section.key)
                    continue; // the heading names it
                // The club and time must be on the same sheet as the name, so a row is never split
                // across sheets.
                QVERIFY2(pagesWith({pages.at(namePages.first())}, row.at(cell)).size() == 1,
                         qPrintable(row.join(QLatin1Char('|'))));
            }
        }
    }
}

void TestPagePrinter::narrowTypeIsLarger()
{
    // The same rows on the same roll, in both formats.
    QVector<double> rowHeights;
    double headingHeight = 0;
    // The same three rows on the roll, first wide, then narrow. The time of row 2, "42:02", is the
    // single word used to measure row type.
    for (bool narrow : {false, true}) {
        const QVector<PdfPage> pages = printAndRead(makeRequest(
            QStringLiteral("Vesk_Roll80"), {makeSection(QStringLiteral("Men"), 3)}, narrow));
        QVERIFY(!pages.isEmpty());
        rowHeights.append(wordHeight(pages, rowTime(2)));
        headingHeight = wordHeight(pages, QStringLiteral("Men"));
        QVERIFY(rowHeights.last() > 0 && headingHeight > 0);
        // In each format the class heading must be at least 1.4 times the height of a row.
        QVERIFY2(
            headingHeight >= 1.4 * rowHeights.last(),
            qPrintable(
                QStringLiteral("heading %1, row %2").arg(headingHeight).arg(rowHeights.last())));
    }
    // Narrow rows must be at least 36/28, about 1.286, times the height of wide rows.
    QVERIFY2(rowHeights.at(1) >= rowHeights.at(0) * 36 / 28,
             qPrintable(
                 QStringLiteral("wide %1, narrow %2").arg(rowHeights.at(0)).arg(rowHeights.at(1))));
}

void TestPagePrinter::everySheetSaysWhatItIs()
{
    // With a sheet per section, the 120 rows of M21 need at least two sheets and the five rows of
    // W21 take a sheet of their own. That is why at least three pages are expected.
    PrintRequest request =
        makeRequest(QStringLiteral("Vesk_PaperA4"), {makeSection(QStringLiteral("M21"), 120),
                                                     makeSection(QStringLiteral("W21"), 5)});
    request.sheets.sectionPerSheet = true;
    const QVector<PdfPage> pages = printAndRead(request);
    QVERIFY(pages.size() >= 3);
    for (int i = 0; i < pages.size(); ++i) {
        const QString text = pages.at(i).drawnText.simplified();
        const bool lastPage = i == pages.size() - 1;
        QVERIFY2(text.startsWith(QStringLiteral("Lakeside Spring Cup Middle distance")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("printed 17 May 2026, 14:05")), qPrintable(text));
        // The class heading names the class: no Class column repeats it.
        QVERIFY2(text.contains(QStringLiteral("Name Club Time")), qPrintable(text));
        // The long class runs over several sheets, each headed, numbered
        // and naming its class at the top; the short one starts a sheet of
        // its own.
        const QString classes = lastPage ? QStringLiteral("W21")
                                : i == 0 ? QStringLiteral("M21")
                                         : QStringLiteral("M21 (continued)");
        QVERIFY2(text.contains(QStringLiteral("Middle distance ") + classes +
                               QStringLiteral(" Provisional results")),
                 qPrintable(text));
        // Sheet numbers count within a class: M21 sheets read "Sheet i of n" with n being pages
        // minus one, and the W21 sheet reads "Sheet 1 of 1".
        QVERIFY2(text.contains(
                     lastPage ? QStringLiteral("Sheet 1 of 1")
                              : QStringLiteral("Sheet %1 of %2").arg(i + 1).arg(pages.size() - 1)),
                 qPrintable(text));
    }
    // Every row of the long class is whole on one of its sheets.
    const QVector<PdfPage> longClassPages = pages.mid(0, pages.size() - 1);
    for (int i = 1; i <= 120; ++i) {
        const QString name = (i % 2 ? QStringLiteral("S\u00e9bastien M\u00fcller %1")
                                    : QStringLiteral("\u00c5sa \u00d8deg\u00e5rd %1"))
                                 .arg(i);
        // The club is appended to the name so that the name ending in 1 does not also match those
        // ending in 10 to 19. Name and club standing side by side show that the row is whole and
        // has no Class column between them.
        QVERIFY2(pagesWith(longClassPages, name + QStringLiteral(" Lakeside OK")).size() == 1,
                 qPrintable(name));
    }
}

void TestPagePrinter::scoreRowShowsAllItsValues()
{
    // A score runner in a normal class keeps every cell, under headings of
    // its own.
    ResultSection section = makeSection(QStringLiteral("M21"), 2);
    // The score row carries eight cells, three more than a normal row: place, name, class, club,
    // three score values and a time between them.
    section.rows.append({QStringLiteral("3"), QStringLiteral("Scoring Runner"),
                         QStringLiteral("M21"), QStringLiteral("Lakeside OK"),
                         QStringLiteral("330"), QStringLiteral("20"), QStringLiteral("58:12"),
                         QStringLiteral("310")});
    // rowColumns gives one column set per row. Only the third row is laid out under the score
    // headings.
    section.rowColumns = {TestColumns::Normal, TestColumns::Normal, TestColumns::Score};
    const QVector<PdfPage> pages =
        printAndRead(makeRequest(QStringLiteral("Vesk_PaperA4"), {section}));
    QCOMPARE(pages.size(), 1);
    const QString text = pages.first().drawnText.simplified();
    QVERIFY2(text.contains(QStringLiteral("Name Club Time")), qPrintable(text));
    // Both heading lines must be on the sheet. The score row prints all its cells except the
    // class, which the heading already names.
    QVERIFY2(text.contains(QStringLiteral("Name Club Gross Penalty Time Score")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("3 Scoring Runner Lakeside OK 330 20 58:12 310")),
             qPrintable(text));
}

void TestPagePrinter::pageUsesLiberationSans()
{
    const QSet<QString> before = m_jobs.jobs();
    const PrintResult result =
        print(makeRequest(QStringLiteral("Vesk_B"), {makeSection(QStringLiteral("M21"), 3)}));
    QVERIFY2(result.printed(), qPrintable(result.reason));
    bool ok = false;
    // If no job arrived, value(0) is empty, pdffonts fails, and ok stays false.
    const QString fonts = runTool(QStringLiteral("pdffonts"),
                                  {m_jobs.filePath(m_jobs.newJobsWhenIdle(before).value(0))}, &ok);
    QVERIFY(ok);
    // Every font listed (after the two heading lines) is Liberation Sans, embedded.
    const QStringList lines = fonts.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    QVERIFY(!lines.isEmpty());
    for (const QString &line : lines) {
        QVERIFY2(line.contains(QStringLiteral("LiberationSans")), qPrintable(fonts));
        // Fields are counted from the end because a font type can contain spaces. The last five
        // fields are emb, sub, uni and the two numbers of the object ID, so size minus 5 is the
        // embedded column.
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        QVERIFY2(fields.size() > 5 && fields.at(fields.size() - 5) == QLatin1String("yes"),
                 qPrintable(fonts));
    }
}

void TestPagePrinter::paperTooSmallIsAFailedPrint()
{
    // A queue whose default paper is 1 x 1 mm, as some label printers have.
    const QSet<QString> before = m_jobs.jobs();
    WarningLog log;
    // The tiny paper must fail the print with PaperUnusable. The reason quotes the paper size, no
    // sheet is printed and nothing is queued.
    const PrintResult result =
        print(makeRequest(QStringLiteral("Vesk_Tiny"), {makeSection(QStringLiteral("M21"), 3)}));
    QVERIFY(!result.printed());
    QCOMPARE(result.failure, PrintFailure::PaperUnusable);
    QCOMPARE(result.reason,
             QStringLiteral("the printer's paper is 1 \u00d7 1 mm: too small for a results sheet"));
    QVERIFY(result.sheetsPrinted.isEmpty());
    QCOMPARE(log.lines(), QStringList(QStringLiteral("Print on printer \"Vesk_Tiny\" failed: ") +
                                      result.reason));
    QCOMPARE(m_jobs.newJobsWhenIdle(before), QStringList());
}

void TestPagePrinter::hungPrintSystemNeverFreezesTheWindow()
{
    bool ok = false;
    // The scheduler's process ID comes from its PID file. Both a parse failure and a non-positive
    // ID end the test before any signal is sent.
    const pid_t scheduler = pid_t(readPrintServerFile(QStringLiteral("cupsd.pid")).toInt(&ok));
    QVERIFY(ok && scheduler > 0);
    const QSet<QString> before = m_jobs.jobs();

    // The scheduler still accepts connections but answers nothing.
    QVERIFY(::kill(scheduler, SIGSTOP) == 0);
    // If an assertion returns early, the guard resumes the scheduler, so later tests do not meet a
    // stopped print server.
    auto resume = qScopeGuard([scheduler] { ::kill(scheduler, SIGCONT); });

    // The event loop keeps turning meanwhile: the longest gap between ticks.
    QElapsedTimer sinceTick;
    qint64 longestGapMs = 0;
    QTimer ticks;
    // restart() returns the time since the last tick. With 50 ms ticks, a gap over 1000 ms would
    // mean the event loop was blocked.
    connect(&ticks, &QTimer::timeout, this,
            [&] { longestGapMs = std::max(longestGapMs, sinceTick.restart()); });
    sinceTick.start();
    ticks.start(50);

    QElapsedTimer elapsed;
    elapsed.start();
    WarningLog log;
    const PrintResult result =
        print(makeRequest(QStringLiteral("Vesk_B"), {makeSection(QStringLiteral("M21"), 3)}));
    ticks.stop();
    QVERIFY(!result.printed());
    QCOMPARE(result.failure, PrintFailure::PrintSystemSilent);
    // The failure must come within twice the print system's answer limit, not after the 60-second
    // test wait.
    QVERIFY(elapsed.elapsed() < 2 * PrintSystem::AnswerLimitMs);
    QVERIFY2(longestGapMs < 1000, qPrintable(QString::number(longestGapMs)));
    QCOMPARE(log.lines(),
             QStringList(QStringLiteral("Print on printer \"Vesk_B\" failed: the print system did "
                                        "not answer in time")));

    // Once it answers again, pages go out again.
    resume.dismiss();
    ::kill(scheduler, SIGCONT);
    // The guard is dismissed because the scheduler is resumed by hand. Printing is then retried
    // until one print succeeds, and each try waits for its own outcome.
    QVERIFY(waitUntil(
        [&] {
            return print(makeRequest(QStringLiteral("Vesk_B"),
                                     {makeSection(QStringLiteral("M21"), 3)}))
                .printed();
        },
        WaitMs));
    const QStringList jobs = m_jobs.newJobsWhenIdle(before);
    // The silent attempt queued nothing and the retries stop at the first success, so exactly one
    // new job is expected.
    QVERIFY2(jobs.size() == 1, qPrintable(jobs.join(QLatin1Char(' '))));
}

QTEST_MAIN(TestPagePrinter)
#include "tst_pageprinter.moc"
