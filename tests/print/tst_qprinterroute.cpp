// The print route of systems without CUPS, run here through Qt's own print
// system: the web view prints the sheets through a QPrinter, and the page
// reaches the chosen queue of the private print server. The route prints an
// image of every page, so its text is read back by OCR.

#include "pageprinter.h"
#include "printsystem.h"
#include "reportview.h"

#include <QDir>
#include <QTest>
#include <QWebEngineProfile>

#include <optional>

#include "testsupport.h"

class TestQPrinterRoute : public QObject
{
    Q_OBJECT

public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void printsThroughAQPrinter();
};

void TestQPrinterRoute::printsThroughAQPrinter()
{
    CaptureFolder jobs;
    QVERIFY2(jobs.isAvailable(), "run through ctest, which starts the private print server");
    ScratchHome scratch;
    QWebEngineProfile *profile = createReportProfile(this);
    PrintSystem printSystem;

    PrintRequest request;
    request.printerName = QStringLiteral("Vesk_B");
    request.folder = scratch.temp();
    request.sheets.title = QStringLiteral("Lakeside Spring Cup");
    request.sheets.printedAt = QDateTime::currentDateTime();
    ResultSection section;
    section.key = QStringLiteral("Women Elite");
    section.columns = {{QString(), false}, {QStringLiteral("Name"), false}};
    section.rows = {{QStringLiteral("1"), QStringLiteral("Ingrid Lakeside")}};
    request.sheets.sections = {section};

    const QSet<QString> before = jobs.jobs();
    std::optional<PrintResult> outcome;
    {
        PagePrinter pagePrinter(profile, &printSystem);
        pagePrinter.print(request, [&outcome](const PrintResult &result) { outcome = result; });
        QVERIFY(waitUntil([&outcome] { return outcome.has_value(); }, 120000));
    }
    QVERIFY2(outcome->printed(), qPrintable(outcome->reason));

    const QStringList arrived = jobs.newJobsWhenIdle(before);
    QCOMPARE(arrived.size(), 1);
    QCOMPARE(jobQueue(arrived.first()), QStringLiteral("Vesk_B"));
    const QString pdf = jobs.filePath(arrived.first());
    QCOMPARE(pdfPageCount(pdf), 1);

    bool ok = false;
    const QString image = QDir(scratch.temp()).filePath(QStringLiteral("page"));
    runTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("300"),
             QStringLiteral("-singlefile"), pdf, image},
            &ok);
    QVERIFY(ok);
    const QString text = runTool(QStringLiteral("tesseract"),
                                 {image + QStringLiteral(".png"), QStringLiteral("-")}, &ok);
    QVERIFY(ok);
    for (const char *word : {"Lakeside", "Spring", "Cup", "Women", "Elite", "Ingrid"})
        QVERIFY2(text.contains(QLatin1String(word)), qPrintable(text));
}

QTEST_MAIN(TestQPrinterRoute)
#include "tst_qprinterroute.moc"
