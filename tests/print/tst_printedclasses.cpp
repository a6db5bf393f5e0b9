// Which classes the changed-classes mode prints: only those whose rows
// differ from what that printer last printed in that format, when the rule
// says they are due; a failed print leaves them due.

#include "printedclasses.h"

#include <QTest>

namespace {

const QString Board = QStringLiteral("Board\nwide");
const QDateTime Start(QDate(2026, 6, 1), QTime(10, 0));

ResultSection makeSection(const QString &key, int rows, int changed = 0)
{
    ResultSection section;
    section.key = key;
    section.columns = {{QString(), false}, {QStringLiteral("Name"), false}};
    for (int i = 1; i <= rows; ++i)
        section.rows.append(
            {QString::number(i), QStringLiteral("%1 %2%3").arg(key).arg(i).arg(
                                     i <= changed ? QStringLiteral("*") : QString())});
    return section;
}

QStringList keys(const QVector<ResultSection> &sections)
{
    QStringList list;
    for (const ResultSection &section : sections)
        list.append(section.key);
    return list;
}

// Plans and settles one print, as the print cycle does.
QStringList printRun(PrintedClasses &memory, const QVector<ResultSection> &page,
                     const QDateTime &now, const ChangeRule &rule = {}, bool succeeds = true,
                     const QString &target = Board)
{
    const PrintedClasses::Plan plan = memory.plan(target, page, now, rule);
    if (!plan.due.isEmpty()) {
        memory.printing(target, plan);
        memory.printed(target, plan, succeeds);
    }
    return keys(plan.due);
}

} // namespace

class TestPrintedClasses : public QObject
{
    Q_OBJECT

private slots:
    void printsOnlyChangedClasses();
    void failedPrintLeavesClassesDue();
    void classOnItsWayCountsAsPrinted();
    void eachPrinterAndFormatHasItsOwnMemory();
    void sameKeyTwiceIsTwoClasses();
    void onlySheetsTheBoardLacks();
    void rule_data();
    void rule();
};

void TestPrintedClasses::printsOnlyChangedClasses()
{
    PrintedClasses memory;
    const QVector<ResultSection> first{makeSection(QStringLiteral("M21"), 3),
                                       makeSection(QStringLiteral("W21"), 2)};
    QCOMPARE(printRun(memory, first, Start),
             (QStringList{QStringLiteral("M21"), QStringLiteral("W21")}));
    QCOMPARE(printRun(memory, first, Start.addSecs(300)), QStringList());

    const QVector<ResultSection> moreInW21{first.at(0), makeSection(QStringLiteral("W21"), 3)};
    QCOMPARE(printRun(memory, moreInW21, Start.addSecs(600)), QStringList{QStringLiteral("W21")});
    // Back as it was: the board shows the newer rows, so it prints again.
    QCOMPARE(printRun(memory, first, Start.addSecs(900)), QStringList{QStringLiteral("W21")});
}

void TestPrintedClasses::failedPrintLeavesClassesDue()
{
    PrintedClasses memory;
    const QVector<ResultSection> page{makeSection(QStringLiteral("M21"), 3)};
    QCOMPARE(printRun(memory, page, Start, {}, false), QStringList{QStringLiteral("M21")});
    QCOMPARE(printRun(memory, page, Start.addSecs(300)), QStringList{QStringLiteral("M21")});
    QCOMPARE(printRun(memory, page, Start.addSecs(600)), QStringList());

    const QVector<ResultSection> changed{makeSection(QStringLiteral("M21"), 4)};
    QCOMPARE(printRun(memory, changed, Start.addSecs(900), {}, false),
             QStringList{QStringLiteral("M21")});
    QCOMPARE(printRun(memory, changed, Start.addSecs(1200)), QStringList{QStringLiteral("M21")});
}

void TestPrintedClasses::classOnItsWayCountsAsPrinted()
{
    PrintedClasses memory;
    const QVector<ResultSection> page{makeSection(QStringLiteral("M21"), 3)};
    const PrintedClasses::Plan plan = memory.plan(Board, page, Start, {});
    memory.printing(Board, plan);
    // A run while the page is still being printed does not print it again...
    QVERIFY(memory.plan(Board, page, Start.addSecs(5), {}).due.isEmpty());
    // ...and once that print has failed, the next run does.
    memory.printed(Board, plan, false);
    QCOMPARE(keys(memory.plan(Board, page, Start.addSecs(10), {}).due),
             QStringList{QStringLiteral("M21")});
}

void TestPrintedClasses::eachPrinterAndFormatHasItsOwnMemory()
{
    PrintedClasses memory;
    const QVector<ResultSection> page{makeSection(QStringLiteral("M21"), 3)};
    QCOMPARE(printRun(memory, page, Start), QStringList{QStringLiteral("M21")});
    QCOMPARE(printRun(memory, page, Start, {}, true, QStringLiteral("Board\nnarrow")),
             QStringList{QStringLiteral("M21")});
    QCOMPARE(printRun(memory, page, Start, {}, true, QStringLiteral("Start desk\nwide")),
             QStringList{QStringLiteral("M21")});
    QCOMPARE(printRun(memory, page, Start), QStringList());
}

void TestPrintedClasses::sameKeyTwiceIsTwoClasses()
{
    // Sections are not regrouped: a key seen again later is a class of its own.
    PrintedClasses memory;
    const QVector<ResultSection> page{makeSection(QStringLiteral("A"), 2),
                                      makeSection(QStringLiteral("B"), 2),
                                      makeSection(QStringLiteral("A"), 3)};
    QCOMPARE(printRun(memory, page, Start),
             (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A")}));
    QVector<ResultSection> changed = page;
    changed[2] = makeSection(QStringLiteral("A"), 4);
    const PrintedClasses::Plan plan = memory.plan(Board, changed, Start.addSecs(300), {});
    QCOMPARE(plan.due.size(), 1);
    QCOMPARE(plan.due.first().rows.size(), 4);
}

void TestPrintedClasses::onlySheetsTheBoardLacks()
{
    // A4 sheets of some 55 rows: a class of 140 rows fills three.
    const auto sheetsFor = [](PrintedClasses &memory, const QVector<ResultSection> &page,
                              const QDateTime &now) {
        const PrintedClasses::Plan plan = memory.plan(Board, page, now, {});
        SheetsRequest request;
        request.title = QStringLiteral("Cup");
        request.sections = plan.due;
        request.sectionPerSheet = true;
        request.area = QSizeF(567, 813); // A4 less 5 mm margins, in points
        const SheetsDocument document = layOutSheets(
            request, [&](const SheetInfo &sheet) { return !memory.onBoard(Board, plan, sheet); });
        memory.printing(Board, plan);
        memory.printed(Board, plan, true, document.sheetInfos());
        QVector<int> numbers;
        for (const SheetInfo &sheet : document.sheetInfos())
            numbers.append(sheet.number);
        return numbers;
    };

    PrintedClasses memory;
    QCOMPARE(sheetsFor(memory, {makeSection(QStringLiteral("M21"), 140)}, Start),
             (QVector<int>{1, 2, 3}));
    // A change low in the class: only the last sheet.
    ResultSection lowChange = makeSection(QStringLiteral("M21"), 140);
    lowChange.rows[130][1] = QStringLiteral("M21 131 new time");
    QCOMPARE(sheetsFor(memory, {lowChange}, Start.addSecs(300)), QVector<int>{3});
    // A change on the first sheet moves nothing else: only that one.
    lowChange.rows[3][1] = QStringLiteral("M21 4 new time");
    QCOMPARE(sheetsFor(memory, {lowChange}, Start.addSecs(600)), QVector<int>{1});
    // A fourth sheet: every sheet's "of 4" is new.
    QCOMPARE(sheetsFor(memory, {makeSection(QStringLiteral("M21"), 200)}, Start.addSecs(900)),
             (QVector<int>{1, 2, 3, 4}));
}

void TestPrintedClasses::rule_data()
{
    QTest::addColumn<int>("minRows");
    QTest::addColumn<int>("maxMinutes");
    QTest::addColumn<int>("changedRows");
    QTest::addColumn<int>("minutesLater");
    QTest::addColumn<bool>("due");

    QTest::newRow("default: any change at once") << 1 << 0 << 1 << 0 << true;
    QTest::newRow("fewer rows than N") << 3 << 0 << 2 << 0 << false;
    QTest::newRow("N rows") << 3 << 0 << 3 << 0 << true;
    QTest::newRow("fewer rows, not yet M minutes") << 3 << 10 << 1 << 9 << false;
    QTest::newRow("fewer rows, M minutes") << 3 << 10 << 1 << 10 << true;
    QTest::newRow("no M: waits for N however long") << 3 << 0 << 1 << 600 << false;
}

void TestPrintedClasses::rule()
{
    QFETCH(int, minRows);
    QFETCH(int, maxMinutes);
    QFETCH(int, changedRows);
    QFETCH(int, minutesLater);
    QFETCH(bool, due);

    PrintedClasses memory;
    const ChangeRule rule{minRows, maxMinutes};
    // The first print holds every class whatever the rule.
    QCOMPARE(printRun(memory, {makeSection(QStringLiteral("M21"), 20)}, Start, rule),
             QStringList{QStringLiteral("M21")});
    // The change is first seen at the next run and waits from there.
    const QVector<ResultSection> changed{makeSection(QStringLiteral("M21"), 20, changedRows)};
    const QDateTime seen = Start.addSecs(300);
    const bool dueAtOnce = !memory.plan(Board, changed, seen, rule).due.isEmpty();
    const bool dueLater =
        !memory.plan(Board, changed, seen.addSecs(60 * minutesLater), rule).due.isEmpty();
    QCOMPARE(dueAtOnce || dueLater, due);
}

QTEST_MAIN(TestPrintedClasses)
#include "tst_printedclasses.moc"
