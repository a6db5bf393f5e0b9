// Sheets for the printer: how many, what each one says, and that every row
// stands whole on exactly one sheet.

#include "printsheets.h"

#include <QRegularExpression>
#include <QTest>

namespace {

ResultSection makeSection(const QString &key, int rows)
{
    ResultSection section;
    section.key = key;
    section.columns = {{QString(), false},
                       {QStringLiteral("Name"), false},
                       {QStringLiteral("Time"), true}};
    for (int i = 1; i <= rows; ++i)
        section.rows.append({QString::number(i), QStringLiteral("%1 runner %2").arg(key).arg(i),
                             QStringLiteral("30:%1").arg(i % 60, 2, 10, QLatin1Char('0'))});
    return section;
}

SheetsRequest makeRequest(const QVector<ResultSection> &sections, bool perSheet)
{
    SheetsRequest request;
    request.title = QStringLiteral("Autumn <Cup> & Relay");
    request.subtitle = QStringLiteral("Long distance");
    request.sections = sections;
    request.sectionPerSheet = perSheet;
    request.printedAt = QDateTime(QDate(2026, 9, 6), QTime(9, 30));
    request.widthMm = 200; // A4 less 5 mm margins
    request.heightMm = 287;
    return request;
}

// The sheets of a document, each as its markup.
QStringList sheetsOf(const QString &html)
{
    QStringList sheets = html.split(QStringLiteral("<div class=\"sheet\">"));
    sheets.removeFirst();
    return sheets;
}

} // namespace

class TestPrintSheets : public QObject
{
    Q_OBJECT

private slots:
    void sheetCount_data();
    void sheetCount();
    void everySheetSaysWhatItIs();
    void everyRowOnceAndWhole();
    void textsAreEscaped();
};

void TestPrintSheets::sheetCount_data()
{
    QTest::addColumn<QVector<int>>("classSizes");
    QTest::addColumn<bool>("perSheet");
    QTest::addColumn<int>("sheets");

    // An A4 sheet holds the band, one class heading, the column headings
    // and 51 rows (287 mm less 2 mm spare, 17.5 mm band, 7 + 5 mm heading, 5 mm a row).
    QTest::newRow("no results: one sheet with the headings") << QVector<int>{} << false << 1;
    QTest::newRow("one row") << QVector<int>{1} << false << 1;
    QTest::newRow("a full sheet") << QVector<int>{51} << false << 1;
    QTest::newRow("one row more") << QVector<int>{52} << false << 2;
    QTest::newRow("small classes share a sheet") << QVector<int>{10, 10, 10} << false << 1;
    QTest::newRow("each class its own sheets") << QVector<int>{10, 10, 10} << true << 3;
    QTest::newRow("long class, own sheets") << QVector<int>{120, 3} << true << 4;
}

void TestPrintSheets::sheetCount()
{
    QFETCH(QVector<int>, classSizes);
    QFETCH(bool, perSheet);
    QFETCH(int, sheets);

    QVector<ResultSection> sections;
    for (int size : classSizes)
        sections.append(makeSection(QStringLiteral("C%1").arg(sections.size()), size));
    const SheetsDocument document = layOutSheets(makeRequest(sections, perSheet));
    QCOMPARE(document.sheetCount, sheets);
    QCOMPARE(sheetsOf(document.html).size(), sheets);
}

void TestPrintSheets::everySheetSaysWhatItIs()
{
    const SheetsDocument document = layOutSheets(
        makeRequest({makeSection(QStringLiteral("M21"), 120), makeSection(QStringLiteral("W21"), 3)},
                    true));
    const QStringList sheets = sheetsOf(document.html);
    QCOMPARE(sheets.size(), 4);
    for (int i = 0; i < sheets.size(); ++i) {
        const QString &sheet = sheets.at(i);
        QVERIFY(sheet.contains(QStringLiteral("Autumn &lt;Cup&gt; &amp; Relay")));
        QVERIFY(sheet.contains(QStringLiteral("Provisional results, printed 6 Sep 2026, 09:30")));
        QVERIFY(sheet.contains(QStringLiteral("<th>Name</th>")));
        QVERIFY2(sheet.contains(i < 3 ? QStringLiteral("Sheet %1 of 3").arg(i + 1)
                                      : QStringLiteral("Sheet 1 of 1")),
                 qPrintable(QString::number(i)));
    }
    QVERIFY(sheets.at(1).contains(QStringLiteral("M21 (continued)")));
    QVERIFY(!sheets.at(0).contains(QStringLiteral("(continued)")));
    QVERIFY(sheets.at(3).contains(QStringLiteral(">W21<")));
}

void TestPrintSheets::everyRowOnceAndWhole()
{
    // Narrow paper too: an 80 mm roll, where a cut row would hurt most.
    for (bool narrow : {false, true}) {
        SheetsRequest request = makeRequest(
            {makeSection(QStringLiteral("M21"), 77), makeSection(QStringLiteral("M35"), 44)},
            false);
        request.narrow = narrow;
        if (narrow) {
            request.widthMm = 74;
            request.heightMm = 194;
        }
        const QString html = layOutSheets(request).html;
        for (const QString &key : {QStringLiteral("M21"), QStringLiteral("M35")}) {
            const int rows = key == QLatin1String("M21") ? 77 : 44;
            for (int i = 1; i <= rows; ++i) {
                const QRegularExpression row(
                    QStringLiteral("<tr><td>%1</td><td>%2 runner %1</td><td class=\"r\">30:")
                        .arg(i)
                        .arg(key));
                QCOMPARE(html.count(row), 1);
            }
        }
    }
}

void TestPrintSheets::textsAreEscaped()
{
    ResultSection section = makeSection(QStringLiteral("H\u00e9rons <b>"), 1);
    section.rows[0][1] = QStringLiteral("\u00c5sa \"Quote\" <script>");
    const QString html = layOutSheets(makeRequest({section}, false)).html;
    QVERIFY(html.contains(QStringLiteral("H&#233;rons &lt;b&gt;")));
    QVERIFY(html.contains(QStringLiteral("&#197;sa &quot;Quote&quot; &lt;script&gt;")));
    QVERIFY(!html.contains(QStringLiteral("<script")));
    for (QChar c : html)
        QVERIFY(c.unicode() < 0x80);
}

QTEST_GUILESS_MAIN(TestPrintSheets)
#include "tst_printsheets.moc"
