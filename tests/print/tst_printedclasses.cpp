// Which classes the changed-classes mode prints: only those whose rows
// differ from what the board has, when the rule says they are due; only
// what reached paper counts, the newest print wins on every sheet, and the
// memory survives a restart.

#include "printedclasses.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

using Clock = PrintedClasses::Clock;

const QString Board = QStringLiteral("Board\nwide");

// A moment of the event, `seconds` after its start.
Clock::time_point at(int seconds)
{
    return Clock::time_point() + std::chrono::hours(1) + std::chrono::seconds(seconds);
}
const Clock::time_point Start = at(0);

// What became of a print's job.
enum class Job
{
    Completed,
    Dropped, // aborted, cancelled or withdrawn
};

// Prints are numbered in the order they are made.
quint64 nextPrint()
{
    static quint64 print = 0;
    return ++print;
}

// A4 sheets of some 55 rows: a class of 140 rows fills three.
QVector<SheetInfo> layOut(const PrintedClasses &memory, const PrintedClasses::Plan &plan,
                          const QString &board = Board)
{
    SheetsRequest request;
    request.title = QStringLiteral("Cup");
    request.sections = plan.due;
    request.sectionPerSheet = true;
    request.area = QSizeF(567, 813); // A4 less 5 mm margins, in points
    return layOutSheets(request,
                        [&](const SheetInfo &sheet) { return !memory.onBoard(board, plan, sheet); })
        .sheetInfos();
}

QVector<int> numbers(const QVector<SheetInfo> &sheets)
{
    QVector<int> list;
    for (const SheetInfo &sheet : sheets)
        list.append(sheet.number);
    return list;
}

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

// Plans, sends and settles one print, as the print cycle does.
QStringList printRun(PrintedClasses &memory, const QVector<ResultSection> &page,
                     Clock::time_point now, const ChangeRule &rule = {},
                     Job ending = Job::Completed, const QString &board = Board)
{
    const PrintedClasses::Plan plan = memory.plan(board, page, now, rule);
    if (!plan.due.isEmpty()) {
        const quint64 print = nextPrint();
        memory.printing(board, plan, print);
        memory.sent(board, plan, print, layOut(memory, plan, board));
        if (ending == Job::Completed)
            memory.completed(board, print);
        else
            memory.dropped(board, print);
    }
    return keys(plan.due);
}

// A print sent and not yet settled.
struct SentPrint
{
    quint64 print = 0;
    QVector<int> sheets;
    PrintedClasses::Plan plan;
};

SentPrint send(PrintedClasses &memory, const QVector<ResultSection> &page, Clock::time_point now)
{
    SentPrint sent;
    sent.plan = memory.plan(Board, page, now, {});
    sent.print = nextPrint();
    memory.printing(Board, sent.plan, sent.print);
    const QVector<SheetInfo> sheets = layOut(memory, sent.plan);
    memory.sent(Board, sent.plan, sent.print, sheets);
    sent.sheets = numbers(sheets);
    return sent;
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
    void resultsThatStopChangingReachTheBoard();
    void shrunkClassIsPrintedWholeWhenItGrowsBack();
    void overlappingPrintsEndWithTheNewestResults_data();
    void overlappingPrintsEndWithTheNewestResults();
    void onlyPrintsWhoseEverySheetComesAgainAreReplaced();
    void boardAndWaitingSurviveARestart();
    void damagedSavedBoardIsRefused_data();
    void damagedSavedBoardIsRefused();
};

void TestPrintedClasses::printsOnlyChangedClasses()
{
    PrintedClasses memory;
    const QVector<ResultSection> first{makeSection(QStringLiteral("M21"), 3),
                                       makeSection(QStringLiteral("W21"), 2)};
    QCOMPARE(printRun(memory, first, Start),
             (QStringList{QStringLiteral("M21"), QStringLiteral("W21")}));
    QCOMPARE(printRun(memory, first, at(300)), QStringList());

    const QVector<ResultSection> moreInW21{first.at(0), makeSection(QStringLiteral("W21"), 3)};
    QCOMPARE(printRun(memory, moreInW21, at(600)), QStringList{QStringLiteral("W21")});
    // Back as it was: the board shows the newer rows, so it prints again.
    QCOMPARE(printRun(memory, first, at(900)), QStringList{QStringLiteral("W21")});
}

void TestPrintedClasses::failedPrintLeavesClassesDue()
{
    PrintedClasses memory;
    const QVector<ResultSection> page{makeSection(QStringLiteral("M21"), 3)};
    QCOMPARE(printRun(memory, page, Start, {}, Job::Dropped), QStringList{QStringLiteral("M21")});
    QCOMPARE(printRun(memory, page, at(300)), QStringList{QStringLiteral("M21")});
    QCOMPARE(printRun(memory, page, at(600)), QStringList());

    const QVector<ResultSection> changed{makeSection(QStringLiteral("M21"), 4)};
    QCOMPARE(printRun(memory, changed, at(900), {}, Job::Dropped),
             QStringList{QStringLiteral("M21")});
    QCOMPARE(printRun(memory, changed, at(1200)), QStringList{QStringLiteral("M21")});
}

void TestPrintedClasses::classOnItsWayCountsAsPrinted()
{
    PrintedClasses memory;
    const QVector<ResultSection> page{makeSection(QStringLiteral("M21"), 3)};
    const SentPrint sent = send(memory, page, Start);
    // A run while the page is still being printed does not print it again...
    QVERIFY(memory.plan(Board, page, at(5), {}).due.isEmpty());
    // ...and once its job has failed, the next run does.
    memory.dropped(Board, sent.print);
    QCOMPARE(keys(memory.plan(Board, page, at(10), {}).due), QStringList{QStringLiteral("M21")});
}

void TestPrintedClasses::eachPrinterAndFormatHasItsOwnMemory()
{
    PrintedClasses memory;
    const QVector<ResultSection> page{makeSection(QStringLiteral("M21"), 3)};
    QCOMPARE(printRun(memory, page, Start), QStringList{QStringLiteral("M21")});
    QCOMPARE(printRun(memory, page, Start, {}, Job::Completed, QStringLiteral("Board\nnarrow")),
             QStringList{QStringLiteral("M21")});
    QCOMPARE(printRun(memory, page, Start, {}, Job::Completed, QStringLiteral("Start desk\nwide")),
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
    const PrintedClasses::Plan plan = memory.plan(Board, changed, at(300), {});
    QCOMPARE(plan.due.size(), 1);
    QCOMPARE(plan.due.first().rows.size(), 4);
}

void TestPrintedClasses::onlySheetsTheBoardLacks()
{
    const auto sheetsFor = [](PrintedClasses &memory, const QVector<ResultSection> &page,
                              Clock::time_point now) {
        const SentPrint sent = send(memory, page, now);
        memory.completed(Board, sent.print);
        return sent.sheets;
    };

    PrintedClasses memory;
    QCOMPARE(sheetsFor(memory, {makeSection(QStringLiteral("M21"), 140)}, Start),
             (QVector<int>{1, 2, 3}));
    // A change low in the class: only the last sheet.
    ResultSection lowChange = makeSection(QStringLiteral("M21"), 140);
    lowChange.rows[130][1] = QStringLiteral("M21 131 new time");
    QCOMPARE(sheetsFor(memory, {lowChange}, at(300)), QVector<int>{3});
    // A change on the first sheet moves nothing else: only that one.
    lowChange.rows[3][1] = QStringLiteral("M21 4 new time");
    QCOMPARE(sheetsFor(memory, {lowChange}, at(600)), QVector<int>{1});
    // A fourth sheet: every sheet's "of 4" is new.
    QCOMPARE(sheetsFor(memory, {makeSection(QStringLiteral("M21"), 200)}, at(900)),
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
    QTest::newRow("M = 0: at once, fewer rows than N") << 3 << 0 << 2 << 0 << true;
    QTest::newRow("M = 0: at once, whatever N") << 999 << 0 << 1 << 0 << true;
    QTest::newRow("N rows, before M minutes") << 3 << 10 << 3 << 0 << true;
    QTest::newRow("fewer rows, not yet M minutes") << 3 << 10 << 1 << 9 << false;
    QTest::newRow("fewer rows, M minutes") << 3 << 10 << 1 << 10 << true;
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
    const Clock::time_point seen = at(300);
    const bool dueAtOnce = !memory.plan(Board, changed, seen, rule).due.isEmpty();
    const bool dueLater =
        !memory.plan(Board, changed, seen + std::chrono::minutes(minutesLater), rule).due.isEmpty();
    QCOMPARE(dueAtOnce || dueLater, due);
}

void TestPrintedClasses::resultsThatStopChangingReachTheBoard()
{
    // Each run changes fewer rows than N; then the results stop changing.
    PrintedClasses memory;
    const ChangeRule rule{5, 10};
    QCOMPARE(printRun(memory, {makeSection(QStringLiteral("M21"), 20)}, Start, rule),
             QStringList{QStringLiteral("M21")});
    const QVector<ResultSection> once{makeSection(QStringLiteral("M21"), 20, 1)};
    const QVector<ResultSection> twice{makeSection(QStringLiteral("M21"), 20, 2)};
    QCOMPARE(printRun(memory, once, at(300), rule), QStringList());
    QCOMPARE(printRun(memory, twice, at(600), rule), QStringList());
    QCOMPARE(printRun(memory, twice, at(840), rule), QStringList());
    // The first change not on paper has waited M minutes at this run.
    QCOMPARE(printRun(memory, twice, at(900), rule), QStringList{QStringLiteral("M21")});
    QCOMPARE(printRun(memory, twice, at(1200), rule), QStringList());
}

void TestPrintedClasses::shrunkClassIsPrintedWholeWhenItGrowsBack()
{
    PrintedClasses memory;
    const ResultSection three = makeSection(QStringLiteral("M21"), 140);
    SentPrint sent = send(memory, {three}, Start);
    QCOMPARE(sent.sheets, (QVector<int>{1, 2, 3}));
    memory.completed(Board, sent.print);

    // Runners moved away by mistake: two sheets, and the board holds three.
    const QVector<ResultSection> shrunk{makeSection(QStringLiteral("M21"), 90)};
    sent = send(memory, shrunk, at(300));
    QCOMPARE(sent.sheets, (QVector<int>{1, 2}));
    QCOMPARE(sent.plan.sheetsOnBoard, QVector<int>{3});
    // The last sheet says which to take down; the first says nothing.
    SheetsRequest request;
    request.title = QStringLiteral("Cup");
    request.sections = shrunk;
    request.sectionPerSheet = true;
    request.sheetsOnBoard = sent.plan.sheetsOnBoard;
    request.area = QSizeF(567, 813);
    const SheetsDocument document = layOutSheets(request);
    const auto sheetSays = [&](int sheet, const QString &words) {
        const QVector<SheetText> &texts = document.sheets.at(sheet).texts;
        return std::any_of(texts.begin(), texts.end(),
                           [&](const SheetText &text) { return text.text == words; });
    };
    const QString note = QStringLiteral("Take down sheet 3 of this class: it is no longer needed");
    QCOMPARE(document.sheets.size(), 2);
    QVERIFY(!sheetSays(0, note));
    QVERIFY(sheetSays(1, note));
    memory.completed(Board, sent.print);

    // Back again: the third sheet was taken down, so it is printed too.
    sent = send(memory, {three}, at(600));
    QCOMPARE(sent.sheets, (QVector<int>{1, 2, 3}));
    QCOMPARE(sent.plan.sheetsOnBoard, QVector<int>{2});
}

void TestPrintedClasses::overlappingPrintsEndWithTheNewestResults_data()
{
    QTest::addColumn<bool>("newerEndsFirst");
    QTest::newRow("jobs end in order") << false;
    QTest::newRow("newer job ends first") << true;
}

void TestPrintedClasses::overlappingPrintsEndWithTheNewestResults()
{
    QFETCH(bool, newerEndsFirst);

    PrintedClasses memory;
    const QVector<ResultSection> right{makeSection(QStringLiteral("M21"), 20)};
    const QVector<ResultSection> mistyped{makeSection(QStringLiteral("M21"), 20, 1)};
    const SentPrint first = send(memory, right, Start);
    memory.completed(Board, first.print);

    // A time keyed wrong goes out; while its job waits, it is corrected.
    const SentPrint wrong = send(memory, mistyped, at(60));
    QCOMPARE(wrong.sheets, QVector<int>{1});
    const SentPrint corrected = send(memory, right, at(90));
    QCOMPARE(corrected.sheets, QVector<int>{1});
    if (newerEndsFirst) {
        memory.completed(Board, corrected.print);
        memory.completed(Board, wrong.print);
    } else {
        memory.completed(Board, wrong.print);
        memory.completed(Board, corrected.print);
    }
    // The board shows the corrected results: nothing is due, no sheet lacks.
    const PrintedClasses::Plan plan = memory.plan(Board, right, at(120), {});
    QVERIFY(plan.due.isEmpty());
    const SentPrint after = send(memory, mistyped, at(150));
    QCOMPARE(after.sheets, QVector<int>{1});
}

void TestPrintedClasses::onlyPrintsWhoseEverySheetComesAgainAreReplaced()
{
    PrintedClasses memory;
    const SentPrint whole = send(
        memory, {makeSection(QStringLiteral("M21"), 140), makeSection(QStringLiteral("W21"), 3)},
        Start);
    QCOMPARE(whole.sheets, (QVector<int>{1, 2, 3, 1}));

    // A change on M21's last sheet alone leaves the waiting print needed.
    ResultSection lowChange = makeSection(QStringLiteral("M21"), 140);
    lowChange.rows[130][1] = QStringLiteral("M21 131 new time");
    PrintedClasses::Plan plan = memory.plan(Board, {lowChange}, at(60), {});
    QVERIFY(memory.replacedBy(Board, plan, layOut(memory, plan)).isEmpty());

    // Every sheet of both classes again: it is stale.
    const QVector<ResultSection> both{makeSection(QStringLiteral("M21"), 200),
                                      makeSection(QStringLiteral("W21"), 4)};
    plan = memory.plan(Board, both, at(90), {});
    QCOMPARE(memory.replacedBy(Board, plan, layOut(memory, plan)), QVector<quint64>{whole.print});
}

void TestPrintedClasses::boardAndWaitingSurviveARestart()
{
    const ChangeRule rule{5, 10};
    const QVector<ResultSection> page{makeSection(QStringLiteral("M21"), 140),
                                      makeSection(QStringLiteral("W21"), 3)};
    const QVector<ResultSection> changed{makeSection(QStringLiteral("M21"), 140),
                                         makeSection(QStringLiteral("W21"), 3, 1)};
    PrintedClasses before;
    QCOMPARE(printRun(before, page, Start, rule).size(), 2);
    QCOMPARE(printRun(before, changed, at(300), rule), QStringList());
    const QJsonObject saved = before.save(Board, at(420));

    // A restart much later on the clock that never goes back: the waiting
    // time is kept as an age.
    PrintedClasses after;
    const Clock::time_point restart = at(100000);
    QVERIFY(after.restore(Board, saved, restart));
    // Nothing changed: nothing printed.
    QCOMPARE(printRun(after, page, restart, rule), QStringList());
    PrintedClasses again;
    QVERIFY(again.restore(Board, saved, restart));
    QCOMPARE(printRun(again, changed, restart + std::chrono::seconds(479), rule), QStringList());
    QCOMPARE(printRun(again, changed, restart + std::chrono::seconds(480), rule),
             QStringList{QStringLiteral("W21")});
    // The sheets on the board are known too: only the changed class's.
    PrintedClasses sheets;
    QVERIFY(sheets.restore(Board, saved, restart));
    const SentPrint sent = send(sheets, changed, restart);
    QCOMPARE(sent.plan.dueIds, QVector<QString>{QStringLiteral("W21")});
    QCOMPARE(sent.sheets, QVector<int>{1});
}

void TestPrintedClasses::damagedSavedBoardIsRefused_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("no classes") << QByteArray(R"({"other": 1})");
    QTest::newRow("rows not a list") << QByteArray(R"({"classes": {"M21": {"rows": 3,
        "printed": true, "sheets": {}}}})");
    QTest::newRow("sheet number not a number") << QByteArray(R"({"classes": {"M21": {"rows": [],
        "printed": true, "sheets": {"x": "00"}}}})");
    QTest::newRow("class not an object") << QByteArray(R"({"classes": {"M21": 7}})");
}

void TestPrintedClasses::damagedSavedBoardIsRefused()
{
    QFETCH(QByteArray, json);
    PrintedClasses memory;
    QVERIFY(!memory.restore(Board, QJsonDocument::fromJson(json).object(), Start));
    // Nothing of it trusted: every class is printed.
    QCOMPARE(printRun(memory, {makeSection(QStringLiteral("M21"), 3)}, Start),
             QStringList{QStringLiteral("M21")});
}

QTEST_MAIN(TestPrintedClasses)
#include "tst_printedclasses.moc"
