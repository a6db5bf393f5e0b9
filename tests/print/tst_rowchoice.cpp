// Which rows go to paper: every row, the finished runners only, or the first
// places only; each class keeps its count of runners still out, and every
// kept row its status and its own columns.

#include "reportmarkup.h"
#include "rowchoice.h"

#include <QTest>

namespace {

// Three columns: place with no heading, first name, and time. Every row below gets these same
// three as its own columns, so columnsOf(row) must have exactly as many entries as the row has
// cells.
const QVector<ResultColumn> Columns = {{QString(), false, SplitsField::Place},
                                       {QStringLiteral("Name"), false, SplitsField::FirstName},
                                       {QStringLiteral("Time"), true, SplitsField::Time}};

// A class as the report shows it: places, a tie, runners without a place.
ResultSection makeSection()
{
    ResultSection section;
    section.key = QStringLiteral("M21");
    section.columns = Columns;
    // Two runners share place 2, so the next place is 4. The rows with "--" and with an empty
    // place have no place and so never count towards the first places.
    const std::pair<const char *, RunnerStatus> rows[] = {
        {"1", RunnerStatus::Finished},     {"2", RunnerStatus::Finished},
        {"2", RunnerStatus::Finished},     {"4", RunnerStatus::Finished},
        {"--", RunnerStatus::Mispunch},    {"", RunnerStatus::StillOut},
        {"--", RunnerStatus::DidNotStart},
    };
    for (const auto &[place, status] : rows) {
        // The name is "Runner N", where N is the row count before the append plus one, so the
        // runners are numbered 1 to 7 in table order.
        section.rows.append({QLatin1String(place),
                             QStringLiteral("Runner %1").arg(section.rows.size() + 1), QString()});
        section.statuses.append(status);
        section.rowColumns.append(Columns);
        // The bool adds 1 only for the still-out row (runner 6), so the class starts with stillOut
        // equal to 1.
        section.stillOut += status == RunnerStatus::StillOut;
    }
    return section;
}

} // namespace

class TestRowChoice : public QObject
{
    Q_OBJECT

private slots:
    void chosenRows_data();
    void chosenRows();
};

void TestRowChoice::chosenRows_data()
{
    QTest::addColumn<bool>("finishedOnly");
    QTest::addColumn<int>("topPlaces");
    QTest::addColumn<QVector<int>>("kept"); // runner numbers

    QTest::newRow("every row") << false << 0 << QVector<int>{1, 2, 3, 4, 5, 6, 7};
    // Finished and Mispunch rows (runners 1 to 5) stay; runner 6 (still out) and runner 7 (did not
    // start) go.
    QTest::newRow("finished only: not out, not missing the start")
        << true << 0 << QVector<int>{1, 2, 3, 4, 5};
    // Places "1", "2" and "2" are within the first two, so runners 1 to 3 stay; place 4 is left
    // out.
    QTest::newRow("first 2 places, the tie included") << false << 2 << QVector<int>{1, 2, 3};
    QTest::newRow("first 3 places: nobody is third") << false << 3 << QVector<int>{1, 2, 3};
    QTest::newRow("first place, finished only") << true << 1 << QVector<int>{1};
    // Only the four rows with a numeric place can be counted, so a limit of 50 keeps just runners
    // 1 to 4.
    QTest::newRow("more places than runners") << false << 50 << QVector<int>{1, 2, 3, 4};
}

void TestRowChoice::chosenRows()
{
    QFETCH(bool, finishedOnly);
    QFETCH(int, topPlaces);
    QFETCH(QVector<int>, kept);

    const ResultSection section = makeSection();
    const QVector<ResultSection> chosen = chooseRows({section}, {finishedOnly, topPlaces});
    QCOMPARE(chosen.size(), 1);
    const ResultSection &result = chosen.first();
    QVector<int> runners;
    for (qsizetype row = 0; row < result.rows.size(); ++row) {
        // mid(7) skips the seven characters of "Runner ", so for example "Runner 3" gives 3.
        const int runner = result.rows.at(row).at(1).mid(7).toInt();
        runners.append(runner);
        QCOMPARE(result.statuses.at(row), section.statuses.at(runner - 1));
        QCOMPARE(result.columnsOf(row).size(), result.rows.at(row).size());
    }
    QCOMPARE(runners, kept);
    // The count stays 1 even when runner 6 itself is dropped, so it is the class's count and not a
    // count of the kept rows.
    QCOMPARE(result.stillOut, 1);
    QCOMPARE(result.key, section.key);
}

QTEST_GUILESS_MAIN(TestRowChoice)
#include "tst_rowchoice.moc"
