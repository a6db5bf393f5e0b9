/*
 * Builds splits lines field by field, runs them through CSiDataProcessor, and packs its sections
 * into a ResultsSnapshot with a fixed title, subtitle and read time. resultsJson or BoardFiles
 * then turn that snapshot into the JSON or the served files that each test inspects. The helpers
 * let a test name only the fields it cares about; every other field is left empty. The checks
 * cover texts passed through without escaping, null cells for columns a layout lacks, cells kept
 * per row, entity tags that follow the read time, and the fixed set of offered paths.
 */
#include "boardfiles.h"
#include "reportmarkup.h"
#include "sidataprocessor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// A splits line with the fields the report reads; the rest empty.
QString splitsLine(const QHash<int, QString> &fields)
{
    // Splits follow the place in a real export, so the line end never ends the place.
    QStringList parts(SplitsField::MinimumCount + 1);
    // Each key is used directly as an index into parts, so every field index must stay below
    // MinimumCount + 1; fields nobody names stay empty strings.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        parts[it.key()] = it.value();
    // Semicolon-separated and ended with CRLF, the same form as the header line each test puts
    // first.
    return parts.join(QLatin1Char(';')) + QLatin1String("\r\n");
}

// The section key and the class get the same text, and the score fills both Score and GrossScore
// while Penalty is always "0". An empty kind gives a normal runner; "Score" marks a score-event
// runner.
QString runner(const QString &section, const QString &place, const QString &first,
               const QString &last, const QString &club, const QString &time, const QString &status,
               const QString &kind = QString(), const QString &score = QString())
{
    return splitsLine({{SplitsField::SectionKey, section},
                       {SplitsField::Class, section},
                       {SplitsField::Place, place},
                       {SplitsField::FirstName, first},
                       {SplitsField::LastName, last},
                       {SplitsField::Club, club},
                       {SplitsField::Time, time},
                       {SplitsField::Status, status},
                       {SplitsField::EventKind, kind},
                       {SplitsField::Score, score},
                       {SplitsField::GrossScore, score},
                       {SplitsField::Penalty, QStringLiteral("0")}});
}

// The title holds <, >, & and double quotes, so the tests can see these pass through untouched.
// narrow chooses between MakeNarrowReport and MakeWideReport.
ResultsSnapshot snapshotOf(const QStringList &lines, bool narrow)
{
    CSiDataProcessor processor(nullptr, lines, QStringLiteral("Spring <Cup> & \"Co\""),
                               QStringLiteral("Day 1"));
    narrow ? processor.MakeNarrowReport() : processor.MakeWideReport();
    // The read time is fixed at 13:07:09 with an offset of 7200 seconds, that is UTC+2, so
    // "updated" can be compared with a fixed string.
    return {QStringLiteral("Spring <Cup> & \"Co\""), QStringLiteral("Day 1"), processor.sections(),
            QByteArray("<html></html>"),
            QDateTime(QDate(2024, 5, 4), QTime(13, 7, 9), Qt::OffsetFromUTC, 7200)};
}

// On a parse error this only warns; the null document then yields an empty object, so the test's
// later comparisons fail instead of crashing.
QJsonObject parsed(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        qWarning() << error.errorString();
    return document.object();
}

} // namespace

class TestBoardFiles : public QObject
{
    Q_OBJECT

private slots:
    void resultsKeepTheReportsTextsUnescaped();
    void columnsTheReportLacksAreNull_data();
    void columnsTheReportLacksAreNull();
    void eachRowKeepsItsOwnCells();
    void entityTagFollowsTheResults();
    void onlyTheBoardsFilesAreOffered();
};

void TestBoardFiles::resultsKeepTheReportsTextsUnescaped()
{
    // Three M21E runners and one W21 runner give two classes. The M21E lines are a finisher, a
    // runner with status "0" but no place or time, and a status "3" runner.
    const QStringList lines = {
        QStringLiteral("header\r\n"),
        runner(QStringLiteral("M21E"), QStringLiteral("1"), QStringLiteral("<b>Åsa"),
               QStringLiteral("Berg</b>"), QStringLiteral("OK \"Ski\" & Run"),
               QStringLiteral("41:07"), QStringLiteral("0")),
        runner(QStringLiteral("M21E"), QString(), QStringLiteral("Per"), QStringLiteral("Out"),
               QStringLiteral("ZIR"), QString(), QStringLiteral("0")),
        runner(QStringLiteral("M21E"), QStringLiteral("7"), QStringLiteral("Ola"),
               QStringLiteral("Miss"), QStringLiteral("IFK"), QStringLiteral("50:00"),
               QStringLiteral("3")),
        runner(QStringLiteral("W21"), QStringLiteral("1"), QStringLiteral("Kari"),
               QStringLiteral("Nord"), QStringLiteral("IL"), QStringLiteral("39:59"),
               QStringLiteral("0")),
    };
    // The interval of 120 must come back unchanged as "interval".
    const QJsonObject root = parsed(resultsJson(snapshotOf(lines, false), 120));

    QCOMPARE(root.value(QLatin1String("title")).toString(),
             QStringLiteral("Spring <Cup> & \"Co\""));
    QCOMPARE(root.value(QLatin1String("subtitle")).toString(), QStringLiteral("Day 1"));
    // The offset survives in the text: 7200 seconds shows as +02:00.
    QCOMPARE(root.value(QLatin1String("updated")).toString(),
             QStringLiteral("2024-05-04T13:07:09+02:00"));
    QCOMPARE(root.value(QLatin1String("interval")).toInt(), 120);

    const QJsonArray classes = root.value(QLatin1String("classes")).toArray();
    QCOMPARE(classes.size(), 2);
    const QJsonObject m21 = classes.at(0).toObject();
    QCOMPARE(m21.value(QLatin1String("name")).toString(), QStringLiteral("M21E"));
    QCOMPARE(m21.value(QLatin1String("stillOut")).toInt(), 1);

    const QJsonArray rows = m21.value(QLatin1String("rows")).toArray();
    // All three M21E rows are kept, including the runner still out and the mispunch.
    QCOMPARE(rows.size(), 3);
    const QJsonObject first = rows.at(0).toObject();
    QCOMPARE(first.value(QLatin1String("place")).toString(), QStringLiteral("1"));
    // First and last name are joined with one space, and the <b> tags stay as literal text.
    QCOMPARE(first.value(QLatin1String("name")).toString(), QStringLiteral("<b>Åsa Berg</b>"));
    // The double quotes in the club are gone after the report, while the ampersand stays.
    QCOMPARE(first.value(QLatin1String("club")).toString(), QStringLiteral("OK Ski & Run"));
    QCOMPARE(first.value(QLatin1String("time")).toString(), QStringLiteral("41:07"));
    QCOMPARE(first.value(QLatin1String("status")).toString(), QStringLiteral("finished"));

    const QJsonObject out = rows.at(1).toObject();
    QCOMPARE(out.value(QLatin1String("status")).toString(), QStringLiteral("stillOut"));
    QCOMPARE(out.value(QLatin1String("club")).toString(), QString()); // the "no club" mark

    const QJsonObject mispunch = rows.at(2).toObject();
    QCOMPARE(mispunch.value(QLatin1String("status")).toString(), QStringLiteral("mispunch"));
    // For status "3" the test expects "--" in place of a place and "MP" in place of a time.
    QCOMPARE(mispunch.value(QLatin1String("place")).toString(), QStringLiteral("--"));
    QCOMPARE(mispunch.value(QLatin1String("time")).toString(), QStringLiteral("MP"));
}

// Normal runs with no event kind; both score layouts mark the runner with kind "Score", and only
// NarrowScore selects the narrow report.
enum class Layout
{
    Normal,
    WideScore,
    NarrowScore,
};

// For each layout, lists the row keys that must hold strings and the keys that must be JSON null.
// The wide score report has all five columns, and the narrow one keeps only the score.
void TestBoardFiles::columnsTheReportLacksAreNull_data()
{
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    QTest::newRow("normal") << Layout::Normal
                            << QStringList{QStringLiteral("club"), QStringLiteral("time")}
                            << QStringList{QStringLiteral("score"), QStringLiteral("gross"),
                                           QStringLiteral("penalty")};
    QTest::newRow("wide score") << Layout::WideScore
                                << QStringList{QStringLiteral("club"), QStringLiteral("time"),
                                               QStringLiteral("score"), QStringLiteral("gross"),
                                               QStringLiteral("penalty")}
                                << QStringList{};
    QTest::newRow("narrow score") << Layout::NarrowScore << QStringList{QStringLiteral("score")}
                                  << QStringList{QStringLiteral("club"), QStringLiteral("time"),
                                                 QStringLiteral("gross"),
                                                 QStringLiteral("penalty")};
}

void TestBoardFiles::columnsTheReportLacksAreNull()
{
    QFETCH(Layout, layout);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    const QString kind = layout == Layout::Normal ? QString() : QStringLiteral("Score");
    const QStringList lines = {
        QStringLiteral("header\r\n"),
        runner(QStringLiteral("Open"), QStringLiteral("1"), QStringLiteral("Kari"),
               QStringLiteral("Nord"), QStringLiteral("IL"), QStringLiteral("59:00"),
               QStringLiteral("0"), kind, QStringLiteral("540")),
    };
    // Interval 0 here, because only the first row of the first class is looked at.
    const QJsonObject row = parsed(resultsJson(snapshotOf(lines, layout == Layout::NarrowScore), 0))
                                .value(QLatin1String("classes"))[0]
                                .toObject()
                                .value(QLatin1String("rows"))[0]
                                .toObject();
    for (const QString &key : present)
        QVERIFY2(row.value(key).isString(), qPrintable(key));
    // isNull is true only for a key that is present and null; a missing key reads as undefined and
    // would fail here.
    for (const QString &key : absent)
        QVERIFY2(row.value(key).isNull(), qPrintable(key));
    // A row has eight keys in every layout, so a column the report lacks is kept as a null key,
    // not dropped.
    QCOMPARE(row.size(), 8);
}

void TestBoardFiles::eachRowKeepsItsOwnCells()
{
    // A score runner in a normal class: the report shows that row with the
    // score columns, the rows around it without.
    const QStringList lines = {
        QStringLiteral("header\r\n"),
        runner(QStringLiteral("Open"), QStringLiteral("1"), QStringLiteral("Kari"),
               QStringLiteral("Nord"), QStringLiteral("IL"), QStringLiteral("39:59"),
               QStringLiteral("0")),
        runner(QStringLiteral("Open"), QStringLiteral("2"), QStringLiteral("Per"),
               QStringLiteral("Poeng"), QStringLiteral("IL"), QStringLiteral("59:00"),
               QStringLiteral("0"), QStringLiteral("Score"), QStringLiteral("540")),
    };
    const QJsonArray rows = parsed(resultsJson(snapshotOf(lines, false), 0))
                                .value(QLatin1String("classes"))[0]
                                .toObject()
                                .value(QLatin1String("rows"))
                                .toArray();
    QCOMPARE(rows.size(), 2);
    // The normal finisher's row has a null score even though the class also holds a score runner.
    QVERIFY(rows.at(0).toObject().value(QLatin1String("score")).isNull());
    QCOMPARE(rows.at(1).toObject().value(QLatin1String("score")).toString(), QStringLiteral("540"));
    QCOMPARE(rows.at(1).toObject().value(QLatin1String("name")).toString(),
             QStringLiteral("Per Poeng"));
}

void TestBoardFiles::entityTagFollowsTheResults()
{
    const QStringList lines = {QStringLiteral("header\r\n"),
                               runner(QStringLiteral("M21E"), QStringLiteral("1"),
                                      QStringLiteral("Kari"), QStringLiteral("Nord"),
                                      QStringLiteral("IL"), QStringLiteral("39:59"),
                                      QStringLiteral("0"))};
    // Both BoardFiles built from this snapshot must agree. Moving only readAt by 60 seconds must
    // change the tag of results.json but leave the tag of /board as it was.
    ResultsSnapshot snapshot = snapshotOf(lines, false);
    const BoardFiles before(snapshot, 60);
    const BoardFiles same(snapshot, 60);
    snapshot.readAt = snapshot.readAt.addSecs(60);
    const BoardFiles later(snapshot, 60);

    const QString json = QStringLiteral("/results.json");
    QCOMPARE(same.find(json)->entityTag, before.find(json)->entityTag);
    QVERIFY(later.find(json)->entityTag != before.find(json)->entityTag);
    QCOMPARE(later.find(QStringLiteral("/board"))->entityTag,
             before.find(QStringLiteral("/board"))->entityTag);
}

void TestBoardFiles::onlyTheBoardsFilesAreOffered()
{
    // Before any run there is no report file to offer.
    QStringList offered;
    // A default-constructed BoardFiles offers exactly these three paths, in this order, and no
    // /report.html.
    const BoardFiles beforeAnyRun;
    for (const BoardFile &file : beforeAnyRun.files())
        offered.append(file.urlPath);
    QCOMPARE(offered, (QStringList{QStringLiteral("/"), QStringLiteral("/board"),
                                   QStringLiteral("/results.json")}));

    // Title "T", an empty subtitle, no sections and a report body. The report must come back byte
    // for byte under /report.html.
    const BoardFiles files({QStringLiteral("T"),
                            {},
                            {},
                            QByteArray("<html>report</html>"),
                            QDateTime::currentDateTime()},
                           0);
    QCOMPARE(files.find(QStringLiteral("/report.html"))->body, QByteArray("<html>report</html>"));
    // Near misses are refused: another name for the same page, a trailing slash, the empty path
    // and a dot-dot path all make find return null.
    for (const QString &path : {QStringLiteral("/index.html"), QStringLiteral("/board/"),
                                QStringLiteral(""), QStringLiteral("/../report.html")})
        QVERIFY2(!files.find(path), qPrintable(path));
    // The pages carry no text from the results: those come only as JSON and
    // become page text, never markup.
    const QByteArray board = files.find(QStringLiteral("/board"))->body;
    QVERIFY(board.contains("startPolling"));
    QVERIFY(!board.contains("innerHTML"));
    QVERIFY(!board.contains("/*POLLER*/"));
}

QTEST_GUILESS_MAIN(TestBoardFiles)
#include "tst_boardfiles.moc"
