// The print route of systems without CUPS, run here through Qt's own print
// system: the sheets are painted onto a QPrinter, and the page reaches the
// chosen queue of the private print server with its text as text.

#include "pageprinter.h"
#include "printsystem.h"

#include <QTest>

#include <optional>

#include "testsupport.h"

class TestQPrinterRoute : public QObject
{
    Q_OBJECT

private slots:
    void printsThroughAQPrinter();
};

void TestQPrinterRoute::printsThroughAQPrinter()
{
    CaptureFolder jobs;
    QVERIFY2(jobs.isAvailable(), "run through ctest, which starts the private print server");
    ScratchHome scratch;
    PrintSystem printSystem;

    PrintRequest request;
    request.printerName = QStringLiteral("Vesk_B");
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
        PagePrinter pagePrinter(&printSystem);
        pagePrinter.print(request, [&outcome](const PrintResult &result) { outcome = result; });
        QVERIFY(waitUntil([&outcome] { return outcome.has_value(); }, 120000));
    }
    QVERIFY2(outcome->printed(), qPrintable(outcome->reason));

    const QStringList arrived = jobs.newJobsWhenIdle(before);
    QCOMPARE(arrived.size(), 1);
    QCOMPARE(jobQueue(arrived.first()), QStringLiteral("Vesk_B"));
    const QString pdf = jobs.filePath(arrived.first());
    QCOMPARE(pdfPageCount(pdf), 1);

    const QString text = pdfText(pdf);
    for (const char *words : {"Lakeside Spring Cup", "Women Elite", "Ingrid Lakeside"})
        QVERIFY2(text.contains(QLatin1String(words)), qPrintable(text));
}

QTEST_MAIN(TestQPrinterRoute)
#include "tst_qprinterroute.moc"
