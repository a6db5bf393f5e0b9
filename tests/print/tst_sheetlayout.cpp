// Sheets for the printer: how many, what each one says, which columns a
// table shows, where a class breaks between sheets, and that every row
// stands whole on exactly one sheet.

#include "reportmarkup.h"
#include "resultcolumns.h"
#include "sheetlayout.h"

#include <QFontMetricsF>
#include <QImage>
#include <QMap>
#include <QRegularExpression>
#include <QTest>

#include <numeric>

namespace {

// 72 points per inch divided by 25.4 mm per inch is about 2.835 points per mm, so 200 mm is about
// 567 points.
constexpr double PointsPerMm = 72 / 25.4;
const QSizeF A4Area = QSizeF(200, 287) * PointsPerMm; // A4 less 5 mm margins
const QSizeF RollArea = QSizeF(74, 194) * PointsPerMm;

// Runner names are "<class>/<row>", so each row can be found on its sheet.
ResultSection makeSection(const QString &key, int rows)
{
    ResultSection section;
    section.key = key;
    section.columns = TestColumns::Normal;
    // Each row has five cells: place, name, class key, club, and a time of "30:" plus i mod 60 in
    // two digits. Row 2 gives "30:02" and row 60 gives "30:00".
    for (int i = 1; i <= rows; ++i)
        section.rows.append({QString::number(i), QStringLiteral("%1/%2").arg(key).arg(i), key,
                             QStringLiteral("Lakeside OK"),
                             QStringLiteral("30:%1").arg(i % 60, 2, 10, QLatin1Char('0'))});
    return section;
}

SheetsRequest makeRequest(const QVector<ResultSection> &sections, bool perSheet = false,
                          QSizeF area = A4Area)
{
    SheetsRequest request;
    request.title = QStringLiteral("Autumn Cup");
    request.subtitle = QStringLiteral("Long distance");
    request.sections = sections;
    request.sectionPerSheet = perSheet;
    // A fixed print time makes the band's "printed" line exactly comparable in
    // everySheetSaysWhatItIs.
    request.printedAt = QDateTime(QDate(2026, 9, 6), QTime(9, 30));
    request.area = area;
    return request;
}

QStringList textsOf(const Sheet &sheet)
{
    QStringList texts;
    for (const SheetText &text : sheet.texts)
        texts.append(text.text);
    return texts;
}

// Per sheet, the rows of each class on it, by number, in order.
QVector<QMap<QString, QVector<int>>> rowsBySheet(const SheetsDocument &document)
{
    // Only a whole text of word characters, a slash and digits matches. Headings, clubs and times
    // such as "30:02" never match, so only runner names are counted.
    static const QRegularExpression name(QStringLiteral("^(\\w+)/(\\d+)$"));
    QVector<QMap<QString, QVector<int>>> sheets;
    for (const Sheet &sheet : document.sheets) {
        QMap<QString, QVector<int>> rows;
        for (const SheetText &text : sheet.texts) {
            const QRegularExpressionMatch match = name.match(text.text);
            if (match.hasMatch())
                rows[match.captured(1)].append(match.captured(2).toInt());
        }
        sheets.append(rows);
    }
    return sheets;
}

const SheetText *findText(const SheetsDocument &document, const QString &wanted)
{
    // Sheets and their texts are searched in order and the first exact match wins. The pointer
    // points into the document and is only valid while the document lives.
    for (const Sheet &sheet : document.sheets) {
        for (const SheetText &text : sheet.texts) {
            if (text.text == wanted)
                return &text;
        }
    }
    return nullptr;
}

} // namespace

class TestSheetLayout : public QObject
{
    Q_OBJECT

private slots:
    void sheetCount_data();
    void sheetCount();
    void classesBreakWhereABoardReaderExpects_data();
    void classesBreakWhereABoardReaderExpects();
    void everySheetSaysWhatItIs();
    void classColumnOnlyWhereItSaysSomething_data();
    void classColumnOnlyWhereItSaysSomething();
    void rowOfAnotherKindGetsItsOwnHeadings();
    void stillOutUnderTheHeading_data();
    void stillOutUnderTheHeading();
    void longTextsWrapInsideTheirColumn_data();
    void longTextsWrapInsideTheirColumn();
    void wordsStayWholeOnARoll_data();
    void wordsStayWholeOnARoll();
    void typeSizes();
    void paperTooSmall_data();
    void paperTooSmall();
    void keptSheetsOnly();
};

void TestSheetLayout::sheetCount_data()
{
    QTest::addColumn<QVector<int>>("classSizes");
    QTest::addColumn<bool>("perSheet");
    QTest::addColumn<int>("sheets");

    // With no sections, one sheet still carries the band of title, subtitle and sheet number.
    QTest::newRow("no results: one sheet with the band") << QVector<int>{} << false << 1;
    QTest::newRow("one row") << QVector<int>{1} << false << 1;
    QTest::newRow("small classes share a sheet") << QVector<int>{10, 10, 10} << false << 1;
    QTest::newRow("each class its own sheets") << QVector<int>{10, 10, 10} << true << 3;
    // The 120 rows take three sheets of their own, and the class of three rows takes a fourth
    // sheet.
    QTest::newRow("long class, own sheets") << QVector<int>{120, 3} << true << 4;
    // A class with no rows still gets a sheet, because its heading is printed.
    QTest::newRow("an empty class still has its heading") << QVector<int>{0} << true << 1;
}

void TestSheetLayout::sheetCount()
{
    QFETCH(QVector<int>, classSizes);
    QFETCH(bool, perSheet);
    QFETCH(int, sheets);

    QVector<ResultSection> sections;
    for (int size : classSizes)
        sections.append(makeSection(QStringLiteral("C%1").arg(sections.size()), size));
    const SheetsDocument document = layOutSheets(makeRequest(sections, perSheet));
    QCOMPARE(document.sheets.size(), sheets);
    for (const Sheet &sheet : document.sheets) {
        // The "Sheet N of" prefix is looked for on every sheet, with N taken from that sheet's own
        // info.
        const QString number = QStringLiteral("Sheet %1 of ").arg(sheet.info.number);
        QVERIFY(std::any_of(sheet.texts.begin(), sheet.texts.end(),
                            [&](const SheetText &text) { return text.text.startsWith(number); }));
    }
}

void TestSheetLayout::classesBreakWhereABoardReaderExpects_data()
{
    QTest::addColumn<int>("secondClass");
    QTest::addColumn<bool>("narrow");

    // The small sizes test the rule of at least three rows at a sheet's foot, and 30 and 61 force
    // B itself onto a further sheet. Each size runs both wide and narrow, and each run lays out
    // 130 documents.
    for (int size : {1, 2, 3, 4, 5, 7, 30, 61}) {
        QTest::addRow("then %d rows, wide", size) << size << false;
        QTest::addRow("then %d rows, narrow", size) << size << true;
    }
}

void TestSheetLayout::classesBreakWhereABoardReaderExpects()
{
    QFETCH(int, secondClass);
    QFETCH(bool, narrow);

    // A first class of every length puts the second class's start at every
    // height on the sheet.
    for (int firstClass = 1; firstClass <= 130; ++firstClass) {
        SheetsRequest request = makeRequest({makeSection(QStringLiteral("A"), firstClass),
                                             makeSection(QStringLiteral("B"), secondClass)},
                                            false, narrow ? RollArea : A4Area);
        request.narrow = narrow;
        const SheetsDocument document = layOutSheets(request);
        const QVector<QMap<QString, QVector<int>>> sheets = rowsBySheet(document);
        const QString where = QStringLiteral("A %1 rows").arg(firstClass);

        for (const auto &[key, size] : {std::pair{QStringLiteral("A"), firstClass},
                                        std::pair{QStringLiteral("B"), secondClass}}) {
            // Every row once, in order, whole on one sheet.
            QVector<int> seen;
            QVector<QVector<int>> parts;
            for (const auto &rows : sheets) {
                // parts gets one entry per sheet the class appears on, in sheet order, and seen is
                // their concatenation.
                if (rows.contains(key)) {
                    seen += rows.value(key);
                    parts.append(rows.value(key));
                }
            }
            QVector<int> expected(size);
            std::iota(expected.begin(), expected.end(), 1);
            // seen equals 1 to size only if each row's name was drawn once, in order, on a single
            // sheet.
            QVERIFY2(seen == expected, qPrintable(where));

            // Consecutive parts are compared. When the next part holds a single row, the first
            // part may hold at most 3 rows and later parts at most 1. For example, parts {3, 1}
            // pass and {4, 1} fail.
            for (qsizetype p = 0; p + 1 < parts.size(); ++p) {
                // A class that starts after another and goes on leaves at
                // least 3 rows at the sheet's foot.
                if (p == 0 && key == QLatin1String("B"))
                    QVERIFY2(parts.at(p).size() >= 3, qPrintable(where));
                // No single row alone on a continued sheet where one more
                // could go with it.
                if (parts.at(p + 1).size() == 1)
                    QVERIFY2(parts.at(p).size() <= (p == 0 ? 3 : 1), qPrintable(where));
            }
        }
    }
}

void TestSheetLayout::everySheetSaysWhatItIs()
{
    // A long class, then a short one that shares its last sheet.
    const SheetsDocument document = layOutSheets(makeRequest(
        {makeSection(QStringLiteral("M21"), 120), makeSection(QStringLiteral("W21"), 3)}));
    // M21's 120 rows fill two A4 sheets and part of a third, where W21's 3 rows also fit.
    QCOMPARE(document.sheets.size(), 3);
    const QStringList classLines = {QStringLiteral("M21"), QStringLiteral("M21 (continued)"),
                                    QStringLiteral("M21 (continued), W21")};
    for (int i = 0; i < document.sheets.size(); ++i) {
        const QStringList texts = textsOf(document.sheets.at(i));
        // The band is the first five texts: title, subtitle, the classes on the sheet joined by ",
        // " (with "(continued)" after a class begun on an earlier sheet), the printed line, and
        // the sheet number.
        const QStringList band = texts.mid(0, 5);
        QCOMPARE(band,
                 (QStringList{QStringLiteral("Autumn Cup"), QStringLiteral("Long distance"),
                              classLines.at(i),
                              QStringLiteral("Provisional results, printed 6 Sep 2026, 09:30"),
                              QStringLiteral("Sheet %1 of 3").arg(i + 1)}));
        // Text 5 is the first table's heading. On sheets 2 and 3 that table carries on with M21,
        // so the heading says continued; W21's heading comes later on sheet 3.
        QCOMPARE(texts.at(5), i == 0 ? QStringLiteral("M21") : QStringLiteral("M21 (continued)"));
        // The place column has no heading and the class column is not drawn, so the headings go
        // straight from the class heading to Name, Club and Time.
        QCOMPARE(texts.mid(6, 3), (QStringList{QStringLiteral("Name"), QStringLiteral("Club"),
                                               QStringLiteral("Time")}));
    }
}

void TestSheetLayout::classColumnOnlyWhereItSaysSomething_data()
{
    QTest::addColumn<QString>("otherClass");
    QTest::addColumn<bool>("classShown");

    QTest::newRow("every row of the heading's class") << QString() << false;
    QTest::newRow("one runner from another class") << QStringLiteral("M20") << true;
}

void TestSheetLayout::classColumnOnlyWhereItSaysSomething()
{
    QFETCH(QString, otherClass);
    QFETCH(bool, classShown);

    ResultSection section = makeSection(QStringLiteral("M21"), 5);
    // Cell 2 holds the class, so the fourth row becomes a runner from M20.
    if (!otherClass.isEmpty())
        section.rows[3][2] = otherClass;
    const SheetsDocument document = layOutSheets(makeRequest({section}));
    const QStringList texts = textsOf(document.sheets.first());
    QCOMPARE(texts.contains(QStringLiteral("Class")), classShown);
    // "M21" is drawn in the band and in the class heading, which makes 2. Once the class column is
    // shown, the four rows still in M21 add their cells, giving 6; with the class column hidden,
    // those cells are not drawn.
    QCOMPARE(texts.count(QStringLiteral("M21")), classShown ? 4 + 2 : 2);
}

void TestSheetLayout::rowOfAnotherKindGetsItsOwnHeadings()
{
    ResultSection section = makeSection(QStringLiteral("M21"), 2);
    // Eight cells for the score columns: place, name, class, club, gross, penalty, time and score.
    section.rows.append({QStringLiteral("3"), QStringLiteral("M21/3"), QStringLiteral("M21"),
                         QStringLiteral("Lakeside OK"), QStringLiteral("330"), QStringLiteral("20"),
                         QStringLiteral("58:12"), QStringLiteral("310")});
    // The per-row columns differ for row 3, so a fresh heading row must come before it.
    section.rowColumns = {TestColumns::Normal, TestColumns::Normal, TestColumns::Score};
    const QStringList texts = textsOf(layOutSheets(makeRequest({section})).sheets.first());
    const qsizetype scoreRow = texts.indexOf(QStringLiteral("M21/3"));
    // Going back 8 texts from "M21/3" lands on "30:02", the last cell of row 2. Then come six
    // headings, then row 3's place, name, club and four score cells; its class cell "M21" is not
    // drawn, so 1 + 6 + 7 = 14 texts.
    QCOMPARE(
        texts.mid(scoreRow - 8, 14),
        (QStringList{QStringLiteral("30:02"), QStringLiteral("Name"), QStringLiteral("Club"),
                     QStringLiteral("Gross"), QStringLiteral("Penalty"), QStringLiteral("Time"),
                     QStringLiteral("Score"), QStringLiteral("3"), QStringLiteral("M21/3"),
                     QStringLiteral("Lakeside OK"), QStringLiteral("330"), QStringLiteral("20"),
                     QStringLiteral("58:12"), QStringLiteral("310")}));
}

void TestSheetLayout::stillOutUnderTheHeading_data()
{
    QTest::addColumn<int>("stillOut");
    QTest::addColumn<QString>("note");

    // With nobody out there is no note, so text 6 is the "Name" heading that follows the class
    // heading at text 5.
    QTest::newRow("none out") << 0 << QString();
    QTest::newRow("one out") << 1 << QStringLiteral("1 still out");
    QTest::newRow("many out") << 412 << QStringLiteral("412 still out");
}

void TestSheetLayout::stillOutUnderTheHeading()
{
    QFETCH(int, stillOut);
    QFETCH(QString, note);

    // 120 rows on sheets of their own give more than one sheet, so the later sheets can be checked
    // for the note's absence.
    ResultSection section = makeSection(QStringLiteral("M21"), 120);
    section.stillOut = stillOut;
    const SheetsDocument document = layOutSheets(makeRequest({section}, true));
    QVERIFY(document.sheets.size() > 1);
    const QStringList first = textsOf(document.sheets.first());
    // The note stands between the class heading (text 5) and the column headings.
    QCOMPARE(first.at(6), note.isEmpty() ? QStringLiteral("Name") : note);
    // Continued sheets keep their rows where they were.
    for (const Sheet &sheet : document.sheets.mid(1))
        QVERIFY(!textsOf(sheet).contains(note) || note.isEmpty());
}

void TestSheetLayout::longTextsWrapInsideTheirColumn_data()
{
    QTest::addColumn<bool>("narrow");
    QTest::addColumn<QSizeF>("area");

    QTest::newRow("A4") << false << A4Area;
    QTest::newRow("roll, wide format") << false << RollArea;
    QTest::newRow("roll, narrow format") << true << RollArea;
}

void TestSheetLayout::longTextsWrapInsideTheirColumn()
{
    QFETCH(bool, narrow);
    QFETCH(QSizeF, area);

    // A single word with no spaces can only fit a column by being broken inside the word, while
    // the club and title can wrap at their spaces.
    const QString word =
        QStringLiteral("Kristiansandsorienteringsklubbensungdomsavdelingogveteranlag");
    const QString club = QStringLiteral("Orienteering Club of Great Britain and Northern Ireland");
    ResultSection section = makeSection(QStringLiteral("M21"), 4);
    // Cell 3 is the club; the word goes into row 2 and the long club into row 3.
    section.rows[1][3] = word;
    section.rows[2][3] = club;
    SheetsRequest request = makeRequest({section}, false, area);
    request.narrow = narrow;
    request.title = QStringLiteral("Nordic Forest Championships 2024 - Middle Distance Final");
    const SheetsDocument document = layOutSheets(request);
    QCOMPARE(document.sheets.size(), 1);

    // A device of 72 dots per inch measures in points.
    QImage points(1, 1, QImage::Format_RGB32);
    // 2835 dots per metre times 0.0254 metres per inch is about 72 dots per inch, so measured
    // widths come out in points like the boxes.
    points.setDotsPerMeterX(2835);
    points.setDotsPerMeterY(2835);
    QString drawn;
    for (const SheetText &text : document.sheets.first().texts) {
        // text.font is an index into document.fonts, so each line is measured in the font it is
        // drawn with.
        const double width =
            QFontMetricsF(document.fonts.at(text.font), &points).horizontalAdvance(text.text);
        // Every box must lie within the printable width, allowing 0.01 point for rounding.
        QVERIFY2(text.box.left() >= 0 && text.box.right() <= area.width() + 0.01,
                 qPrintable(text.text));
        // Measured as the painter measures: each line fits its box.
        QVERIFY2(width <= text.box.width() * 1.02 + 0.5, qPrintable(text.text));
        drawn += text.text;
    }
    // With the spaces taken out, pieces wrapped at a space or broken inside a word join back into
    // the whole text, provided they were drawn in order.
    drawn.remove(QLatin1Char(' '));
    for (const QString &whole : {word, club, request.title})
        QVERIFY2(drawn.contains(QString(whole).remove(QLatin1Char(' '))), qPrintable(whole));
}

void TestSheetLayout::wordsStayWholeOnARoll_data()
{
    QTest::addColumn<bool>("narrow");

    QTest::newRow("narrow format") << true;
    QTest::newRow("wide format") << false;
}

void TestSheetLayout::wordsStayWholeOnARoll()
{
    QFETCH(bool, narrow);

    // Names and clubs whose longest words do not fit side by side on a roll:
    // the club then stands under the name, and no word is broken.
    ResultSection section = makeSection(QStringLiteral("M21"), 3);
    // A name with a long hyphenated word and a club of two long words, then a row with no club,
    // then a short row. Cell 1 is the name and cell 3 the club.
    section.rows[0][1] = QStringLiteral("Tom\u00e1s \u00d8stergaard-Kristiansen");
    section.rows[0][3] = QStringLiteral("Fredrikstad Orienteringsklubb");
    section.rows[1][1] = QStringLiteral("Sigrid Nordenski\u00f6ld");
    section.rows[1][3] = QString();
    section.rows[2][1] = QStringLiteral("Ana Silva");
    section.rows[2][3] = QStringLiteral("K\u00f6ln Orienteering");
    SheetsRequest request = makeRequest({section}, false, RollArea);
    request.narrow = narrow;
    const SheetsDocument document = layOutSheets(request);
    QCOMPARE(document.sheets.size(), 1);

    QStringList drawnWords;
    QVector<QRectF> rowBoxes;
    for (const SheetText &text : document.sheets.first().texts) {
        // A word broken across two texts would show up here only as its halves, so the check below
        // fails for it.
        drawnWords += text.text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QStringList &row : section.rows) {
            // A drawn text counts as part of a row when it lies within that row's name or within
            // its club, if the club is not empty.
            if (row.at(1).contains(text.text) ||
                (!row.at(3).isEmpty() && row.at(3).contains(text.text)))
                rowBoxes.append(text.box);
        }
    }
    // Three names and two clubs give at least five boxes.
    QVERIFY(rowBoxes.size() >= 5);
    for (const QStringList &row : section.rows) {
        // Every cell of every row is checked, including place, class and time, so no word anywhere
        // may be split.
        for (const QString &cell : row) {
            for (const QString &word : cell.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                QVERIFY2(drawnWords.contains(word), qPrintable(word));
        }
    }
    // Stacked texts stand one under another, never on top of each other.
    for (qsizetype a = 0; a < rowBoxes.size(); ++a) {
        // Each box is shrunk by 0.1 point on every side before the test, so boxes that merely
        // touch do not count as overlapping.
        for (qsizetype b = a + 1; b < rowBoxes.size(); ++b)
            QVERIFY(!rowBoxes.at(a).adjusted(0.1, 0.1, -0.1, -0.1).intersects(rowBoxes.at(b)));
    }
}

void TestSheetLayout::typeSizes()
{
    // The bool is used as the index: 0 for the wide format and 1 for the narrow one.
    double rowPt[2] = {};
    for (bool narrow : {false, true}) {
        // Both formats use the A4 area, so only the format decides the type sizes.
        SheetsRequest request = makeRequest({makeSection(QStringLiteral("M21"), 3)});
        request.narrow = narrow;
        const SheetsDocument document = layOutSheets(request);
        const SheetText *row = findText(document, QStringLiteral("M21/1"));
        QVERIFY(row);
        const QFont &rowFont = document.fonts.at(row->font);
        // The class is named in the band and in its heading, which is the larger.
        QFont headingFont;
        for (const SheetText &text : document.sheets.first().texts) {
            // Of the "M21" texts, the one in the largest font is taken as the heading; the band's
            // is smaller.
            if (text.text == QLatin1String("M21") &&
                document.fonts.at(text.font).pointSizeF() > headingFont.pointSizeF())
                headingFont = document.fonts.at(text.font);
        }
        rowPt[narrow] = rowFont.pointSizeF();
        QVERIFY(headingFont.bold());
        // For example, rows in 10-point type need a heading of at least 14 points.
        QVERIFY(headingFont.pointSizeF() >= 1.4 * rowFont.pointSizeF());
    }
    // Narrow rows must be at least 36/28, about 1.29, times the wide size; wide rows of 7 points
    // need narrow rows of at least 9 points.
    QVERIFY(rowPt[1] >= rowPt[0] * 36 / 28);
}

void TestSheetLayout::paperTooSmall_data()
{
    QTest::addColumn<QSizeF>("area");
    QTest::addColumn<bool>("tooSmall");

    // A zero or negative area is counted as too small, the same as a tiny one.
    QTest::newRow("1 x 1 mm") << QSizeF(1, 1) * PointsPerMm << true;
    QTest::newRow("no area") << QSizeF(0, 0) << true;
    QTest::newRow("negative area") << QSizeF(-50, -80) << true;
    QTest::newRow("a strip too short for a row") << QSizeF(74, 12) * PointsPerMm << true;
    // Ample height but only 10 mm of width.
    QTest::newRow("a narrow label") << QSizeF(10, 200) * PointsPerMm << true;
    QTest::newRow("an 80 mm roll") << RollArea << false;
}

void TestSheetLayout::paperTooSmall()
{
    QFETCH(QSizeF, area);
    QFETCH(bool, tooSmall);

    const SheetsDocument document =
        layOutSheets(makeRequest({makeSection(QStringLiteral("M21"), 3)}, false, area));
    // The flag and an empty list of sheets go together: paper that is too small yields no sheets
    // at all.
    QCOMPARE(document.paperTooSmall, tooSmall);
    QCOMPARE(document.sheets.isEmpty(), tooSmall);
}

void TestSheetLayout::keptSheetsOnly()
{
    // Each class on sheets of its own: M21 takes sheets 1 to 3 and W21 sheet 4, which is section
    // 1.
    const SheetsRequest request = makeRequest(
        {makeSection(QStringLiteral("M21"), 120), makeSection(QStringLiteral("W21"), 3)}, true);
    const SheetsDocument all = layOutSheets(request);
    const SheetsDocument kept = layOutSheets(
        request, [](const SheetInfo &sheet) { return sheet.number == 2 || sheet.section == 1; });
    QCOMPARE(kept.sheets.size(), 2);
    QCOMPARE(kept.sheets.at(0).info.signature, all.sheets.at(1).info.signature);
    // The texts are identical, so the kept sheet still carries its number from the whole document
    // rather than being renumbered.
    QCOMPARE(textsOf(kept.sheets.at(0)), textsOf(all.sheets.at(1)));
    QCOMPARE(kept.sheets.at(1).info.section, 1);
    // Sheets alike apart from their rows differ in signature.
    QVERIFY(all.sheets.at(0).info.signature != all.sheets.at(1).info.signature);
}

QTEST_MAIN(TestSheetLayout)
#include "tst_sheetlayout.moc"
