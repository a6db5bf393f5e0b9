/*
 * Pins the HTML that CSiDataProcessor builds from semicolon-separated splits lines, for both the
 * narrow and the wide report. Helpers build competitor lines with default values, the expected
 * page frame and the expected rows. sectionsOf checks and strips the frame, so most rows compare
 * only the entries between it and the closing tags, and outline reduces those to a picture of keys
 * and rows. The last two tests read the processor's sections() after a wide report is made, to
 * check per-row statuses, the still-out count and per-row columns.
 */
#include "sidataprocessor.h"

#include <QTest>

#include <initializer_list>
#include <utility>

namespace {

// Positions in a splits line, spelled out here so the tests pin the file
// format independently of the library.
enum Field : int
{
    LastName = 3,
    FirstName = 4,
    Time = 11,
    Status = 12,
    Club = 15,
    Key = 18,
    Score = 20,
    Gross = 21,
    Penalty = 22,
    Class = 23,
    Kind = 24,
    // Place is the highest position read, so a line needs at least 44 fields; the rows with 43
    // fields expect the line to be skipped.
    Place = 43,
};

using Fields = std::initializer_list<std::pair<int, QString>>;

// Every input starts with this line; the rows holding it alone expect a report with no section.
const QString ExportHeader = QStringLiteral("Bib;Chip;Id;Surname;First name\n");

// One competitor line as the export writes it: more fields than the page
// reads, ending in a line feed. Unnamed fields hold their own number.
QString line(Fields overrides = {}, int fieldCount = 46)
{
    QStringList fields;
    // Filling each field with its own index makes a cell read from a wrong position show up as a
    // stray number in the output.
    for (int i = 0; i < fieldCount; ++i)
        fields << QString::number(i);
    const Fields defaults = {{FirstName, QStringLiteral("Anna")},
                             {LastName, QStringLiteral("Berg")},
                             {Time, QStringLiteral("45:10")},
                             {Status, QStringLiteral("0")},
                             {Club, QStringLiteral("OK Nord")},
                             {Key, QStringLiteral("H21")},
                             {Score, QStringLiteral("310")},
                             {Gross, QStringLiteral("330")},
                             {Penalty, QStringLiteral("20")},
                             {Class, QStringLiteral("H21")},
                             {Kind, QString()},
                             {Place, QStringLiteral("1")}};
    // Defaults beyond fieldCount are skipped, so a cut-off line simply lacks them: with 43 fields
    // there is no Place. Overrides are applied without that check and must name a field below
    // fieldCount.
    for (const auto &[field, value] : defaults)
        if (field < fieldCount)
            fields[field] = value;
    for (const auto &[field, value] : overrides)
        fields[field] = value;
    // The line feed lands inside the last field, e.g. '45\n' with 46 fields, or the place '1\n'
    // with 44.
    return fields.join(QLatin1Char(';')) + QLatin1Char('\n');
}

QString scoreLine(Fields overrides = {})
{
    // Kind is set after line() has applied the overrides, so a Kind override is replaced; the line
    // feed sits in field 45 and survives the split and join.
    QString text = line(overrides);
    QStringList fields = text.split(QLatin1Char(';'));
    fields[Kind] = QStringLiteral("Score");
    return fields.join(QLatin1Char(';'));
}

QString keyed(const char *key)
{
    // Only the section key changes; Class stays H21, so such rows differ only in the heading they
    // fall under.
    return line({{Key, QString::fromLatin1(key)}});
}

QStringList head(bool narrow, const QString &escapedTitle)
{
    // The fixed head that both reports start with, 26 entries long; only the body font size
    // differs, 36px narrow and 28px wide. The title is inserted as given, so callers pass the form
    // they expect after escaping.
    return {
        QStringLiteral("<!doctype html public '-//W3C//DTD HTML 4.01//EN' "
                       "'http://www.w3.org/TR/html4/strict.dtd'>"),
        QStringLiteral("<html>"),
        QStringLiteral("<head>"),
        QStringLiteral("<title>") + escapedTitle + QStringLiteral("</title>"),
        QStringLiteral("<style type=\"text/css\">"),
        QStringLiteral("/*Reset Style*/"),
        QStringLiteral("a:link, a, a.visited { text-decoration:none; }"),
        QStringLiteral("body,div,dl,dt,dd,ul,ol,li,h1,h2,h3,h4,h5,h6,pre,form, fieldset,input,"
                       "textarea,blockquote,th,td,p { margin:0; padding:0; }"),
        QStringLiteral("h1 a, h2 a, h3 a, h4 a, h5 a, h6 a, h1 a:hover, h2 a:hover, h3 a:hover, "
                       "h4 a:hover, h5 a:hover, h6 a:hover { text-decoration:none; }"),
        QStringLiteral("table { border-collapse:collapse; border-spacing:0; }"),
        QStringLiteral("fieldset,img { border:0; }"),
        QStringLiteral("address,caption,cite,code,dfn,/*strong,th*/,var { font-style:normal; "
                       "font-weight:normal; }"),
        QStringLiteral("ul,ol { list-style:none; }"),
        QStringLiteral("caption,th { text-align:left; }"),
        QStringLiteral("q:before,q:after { content:''; }"),
        QStringLiteral("abbr,acronym { border:0; }"),
        QStringLiteral("/*Remove Element*/"),
        QStringLiteral("#links,#footer {display:none;}"),
        QStringLiteral("/*Body*/"),
        QStringLiteral("body {margin:0; padding:0; line-height: 1.4em; word-spacing:1px; "
                       "letter-spacing:0.2px; font-size: ") +
            (narrow ? QStringLiteral("36px") : QStringLiteral("28px")) +
            QStringLiteral("; font-family:Arial, sans serif; color: #000;}/*Table*/"),
        QStringLiteral("table { border-collapse:separate; border-spacing:5px; margin-left:0em; "
                       "margin-right:0em}"),
        QStringLiteral("/* Hide URL */"),
        QStringLiteral("a:link, a:visited {display: none}"),
        QStringLiteral("</style>"),
        QStringLiteral("</head>"),
        QStringLiteral("<body>"),
    };
}

QStringList headings(const QString &escapedTitle, const QString &escapedSubtitle)
{
    // Only the wide report adds these three entries after the head, making its frame 29 entries
    // against 26 for the narrow one.
    return {QStringLiteral("<H1>") + escapedTitle + QStringLiteral("</H1>\n"),
            QStringLiteral("<H2>") + escapedSubtitle + QStringLiteral("</H2>"),
            QStringLiteral("<H3>Provisional Results</H3>")};
}

// The last two entries of every document.
const QStringList DocumentEnd = {QStringLiteral("</body>"), QStringLiteral("</html>")};

const QString Title = QStringLiteral("Vesk Cup");
const QString Subtitle = QStringLiteral("Day 1");

QStringList makeReport(bool narrow, const QStringList &lines, const QString &title = Title,
                       const QString &subtitle = Subtitle)
{
    // Each report call returns the whole document as a list of entries, one tag or row part per
    // entry.
    CSiDataProcessor processor(nullptr, lines, title, subtitle);
    return narrow ? processor.MakeNarrowReport() : processor.MakeWideReport();
}

// The document between the frame (head, headings) and its end; fails the
// test when the frame is not the expected one.
QStringList sectionsOf(bool narrow, const QStringList &lines)
{
    QStringList document = makeReport(narrow, lines);
    QStringList frame = head(narrow, Title);
    if (!narrow)
        frame += headings(Title, Subtitle);
    // The front must match entry for entry, and the last two entries must be the closing tags. Any
    // mismatch returns a one-entry list that no expected value equals, so the comparison fails
    // with that text.
    if (document.mid(0, frame.size()) != frame || !document.endsWith(DocumentEnd.last()) ||
        document.at(document.size() - 2) != DocumentEnd.first())
        return {QStringLiteral("unexpected frame")};
    // Drops the 26 or 29 frame entries in front and the 2 at the end; e.g. a wide document of 38
    // entries leaves 38 - 29 - 2 = 7 section entries.
    return document.mid(frame.size(), document.size() - frame.size() - DocumentEnd.size());
}

// A short picture of the sections: headings, tables and rows, without cells.
QString outline(const QStringList &sections)
{
    QStringList picture;
    for (const QString &entry : sections) {
        // mid(4, size - 9) drops the four characters of the opening tag and the five of the
        // closing one, so '<H3>H21</H3>' gives 'H21'. Cell entries and '</tr>' add nothing to the
        // picture.
        if (entry.startsWith(QLatin1String("<H3>")))
            picture << entry.mid(4, entry.size() - 9);
        else if (entry.startsWith(QLatin1String("<table")))
            picture << QStringLiteral("[");
        else if (entry == QLatin1String("<tr>"))
            picture << QStringLiteral("row");
        else if (entry == QLatin1String("</table>\n"))
            picture << QStringLiteral("]");
    }
    // An empty key gives an empty word, so its picture starts with a blank, as in ' [ row row ]'.
    return picture.join(QLatin1Char(' '));
}

// Header rows as the report writes them. Each one finishes the header row that TableOpen starts.
const QString NormalHeader =
    QStringLiteral("<th>Name</th><th>Class</th><th>Club</th><th>Time</th></tr>");
const QString NarrowScoreHeader = QStringLiteral("<th>Name</th><th>Class</th><th>Score</th></tr>");
const QString WideScoreHeader =
    QStringLiteral("<th>Name</th><th>Class</th><th>Club</th><th>Gross</th><th>Penalty</th>"
                   "<th>Time</th><th>Score</th></tr>");
// Opens the table and the header row with an empty cell above the place column.
const QString TableOpen = QStringLiteral("<table cellspacing=\"10\"><tr><th></th>");
// Opening tag of the right-aligned cells, used for time, gross, penalty and score.
const QString Right = QStringLiteral("<td ALIGN=\"right\" >");

// A row is three entries, with all its cells in the one middle entry; that is why rowCells finds
// the cells at index 4.
QStringList row(const QString &cells)
{
    return {QStringLiteral("<tr>"), cells, QStringLiteral("</tr>")};
}

} // namespace

class TestSiDataProcessor : public QObject
{
    Q_OBJECT

private slots:
    void frameWithoutSections_data();
    void frameWithoutSections();
    void sections_data();
    void sections();
    void sectionOutline_data();
    void sectionOutline();
    void rowCells_data();
    void rowCells();
    void documentIsPureAscii();
    void rowStatuses_data();
    void rowStatuses();
    void everyRowKeepsItsOwnColumns();
};

void TestSiDataProcessor::frameWithoutSections_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("escapedTitle");
    QTest::addColumn<QString>("escapedSubtitle");

    const QStringList noLines;
    const QStringList headerOnly = {ExportHeader};
    // A blank line and a 43-field line both stop short of the place field, so neither may open a
    // section.
    const QStringList shortLinesOnly = {ExportHeader, QStringLiteral("\n"),
                                        line({}, 43) /* cut off before the place */};
    QTest::newRow("no lines") << noLines << Title << Subtitle << Title << Subtitle;
    QTest::newRow("export header only") << headerOnly << Title << Subtitle << Title << Subtitle;
    QTest::newRow("every data line too short")
        << shortLinesOnly << Title << Subtitle << Title << Subtitle;
    // Title and subtitle must be escaped in both the head and the headings: '&', '<', '>' and
    // double quotes get entities, and characters above U+007E get numeric references.
    QTest::newRow("hostile competition texts")
        << headerOnly << QStringLiteral("<script>alert(\"x\")</script> & Co")
        << QStringLiteral("\u00c5re \u2013 <b>Day 1</b>")
        << QStringLiteral("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; Co")
        << QStringLiteral("&#197;re &#8211; &lt;b&gt;Day 1&lt;/b&gt;");
}

void TestSiDataProcessor::frameWithoutSections()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    QFETCH(QString, escapedTitle);
    QFETCH(QString, escapedSubtitle);

    // The narrow report has no headings, so without sections it is just head and end; the wide one
    // adds the three headings between them.
    QCOMPARE(makeReport(true, lines, title, subtitle), head(true, escapedTitle) + DocumentEnd);
    QCOMPARE(makeReport(false, lines, title, subtitle),
             head(false, escapedTitle) + headings(escapedTitle, escapedSubtitle) + DocumentEnd);
}

void TestSiDataProcessor::sections_data()
{
    QTest::addColumn<bool>("narrow");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("expected");

    // Cells of the default line: place, then the first and last name parts, class and club, then
    // the time right-aligned.
    const QString anna =
        QStringLiteral("<td>1</td><td>Anna Berg</td><td>H21</td><td>OK Nord</td>") + Right +
        QStringLiteral("45:10</td>");
    const QString bo = QStringLiteral("<td>2</td><td>Bo Ek</td><td>D21</td><td>OK Syd</td>") +
                       Right + QStringLiteral("47:00</td>");
    const QString boLine = line({{Place, QStringLiteral("2")},
                                 {FirstName, QStringLiteral("Bo")},
                                 {LastName, QStringLiteral("Ek")},
                                 {Class, QStringLiteral("D21")},
                                 {Key, QStringLiteral("D21")},
                                 {Club, QStringLiteral("OK Syd")},
                                 {Time, QStringLiteral("47:00")}});

    QTest::newRow("one competitor, narrow")
        << true << QStringList{ExportHeader, line()}
        << QStringList{QStringLiteral("<H3>H21</H3>"), TableOpen, NormalHeader} + row(anna) +
               QStringList{QStringLiteral("</table>\n")};
    // Consecutive lines with the same key share one section, and a new key closes the table before
    // the next heading.
    QTest::newRow("keys A A B, wide")
        << false << QStringList{ExportHeader, line(), line(), boLine}
        << QStringList{QStringLiteral("<H3>H21</H3>"), TableOpen, NormalHeader} + row(anna) +
               row(anna) +
               QStringList{QStringLiteral("</table>\n"), QStringLiteral("<H3>D21</H3>"), TableOpen,
                           NormalHeader} +
               row(bo) + QStringList{QStringLiteral("</table>\n")};

    // Each row has its own columns; the header row follows the section's first line.
    const QString scoreCellsNarrow = QStringLiteral("<td>1</td><td>Anna Berg</td><td>H21</td>") +
                                     Right + QStringLiteral("310</td>");
    const QString scoreCellsWide =
        QStringLiteral("<td>1</td><td>Anna Berg</td><td>H21</td><td>OK Nord</td>") + Right +
        QStringLiteral("330</td>") + Right + QStringLiteral("20</td>") + Right +
        QStringLiteral("45:10</td>") + Right + QStringLiteral("310</td>");
    // The narrow score header drops the club and time and shows only the score; the normal row
    // after it still has its club and time under that header.
    QTest::newRow("score line first, then normal, narrow")
        << true << QStringList{ExportHeader, scoreLine(), line()}
        << QStringList{QStringLiteral("<H3>H21</H3>"), TableOpen, NarrowScoreHeader} +
               row(scoreCellsNarrow) + row(anna) + QStringList{QStringLiteral("</table>\n")};
    QTest::newRow("normal line first, then score, wide")
        << false << QStringList{ExportHeader, line(), scoreLine()}
        << QStringList{QStringLiteral("<H3>H21</H3>"), TableOpen, NormalHeader} + row(anna) +
               row(scoreCellsWide) + QStringList{QStringLiteral("</table>\n")};
    // A score line alone gives the wide table the score header, with club, gross, penalty, time
    // and score after name and class.
    QTest::newRow("score line, wide")
        << false << QStringList{ExportHeader, scoreLine()}
        << QStringList{QStringLiteral("<H3>H21</H3>"), TableOpen, WideScoreHeader} +
               row(scoreCellsWide) + QStringList{QStringLiteral("</table>\n")};
    // The heading shows the escaped key, while the row still shows the class field, H21.
    QTest::newRow("hostile section key")
        << true << QStringList{ExportHeader, line({{Key, QStringLiteral("<script>H&D \u00e9")}})}
        << QStringList{QStringLiteral("<H3>&lt;script&gt;H&amp;D &#233;</H3>"), TableOpen,
                       NormalHeader} +
               row(anna) + QStringList{QStringLiteral("</table>\n")};
}

void TestSiDataProcessor::sections()
{
    QFETCH(bool, narrow);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, expected);
    QCOMPARE(sectionsOf(narrow, lines), expected);
}

void TestSiDataProcessor::sectionOutline_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("expected");

    const QString blank = QStringLiteral("\n");
    const QString cutOffB = line({{Key, QStringLiteral("B")}}, 43);
    // Sections follow runs of equal keys only: in A B A the second A opens a new section instead
    // of joining the first.
    QTest::newRow("A A B") << QStringList{ExportHeader, keyed("A"), keyed("A"), keyed("B")}
                           << QStringLiteral("A [ row row ] B [ row ]");
    QTest::newRow("A B A") << QStringList{ExportHeader, keyed("A"), keyed("B"), keyed("A")}
                           << QStringLiteral("A [ row ] B [ row ] A [ row ]");
    // Keys are compared exactly, so A and a give two sections.
    QTest::newRow("keys differing in case") << QStringList{ExportHeader, keyed("A"), keyed("a")}
                                            << QStringLiteral("A [ row ] a [ row ]");
    QTest::newRow("empty key is a key")
        << QStringList{ExportHeader, keyed(""), keyed("")} << QStringLiteral(" [ row row ]");
    // Skipped lines do not break a run: the two A lines around a blank line and a 43-field B line
    // share one section, and B gets none.
    QTest::newRow("short lines neither start nor end a section")
        << QStringList{ExportHeader, keyed("A"), blank, cutOffB, keyed("A")}
        << QStringLiteral("A [ row row ]");
    QTest::newRow("short lines before the first kept line")
        << QStringList{ExportHeader, blank, cutOffB, keyed("A")} << QStringLiteral("A [ row ]");
    QTest::newRow("short line between two keys")
        << QStringList{ExportHeader, keyed("A"), cutOffB, keyed("B")}
        << QStringLiteral("A [ row ] B [ row ]");
    // With exactly 44 fields the place at index 43 is present; this is the shortest line that is
    // kept.
    QTest::newRow("44 fields are enough")
        << QStringList{ExportHeader, line({{Key, QStringLiteral("A")}}, 44)}
        << QStringLiteral("A [ row ]");
}

void TestSiDataProcessor::sectionOutline()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, expected);
    // Both layouts must group the same lines in the same way.
    QCOMPARE(outline(sectionsOf(true, lines)), expected);
    QCOMPARE(outline(sectionsOf(false, lines)), expected);
}

void TestSiDataProcessor::rowCells_data()
{
    QTest::addColumn<bool>("narrow");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");

    // Expected cells of a normal row; the class cell is fixed at H21, matching every line built
    // here without a Class override.
    const auto normal = [](const char *place, const QString &name, const QString &club,
                           const char *time) -> QString {
        return QStringLiteral("<td>") + QLatin1String(place) + QStringLiteral("</td><td>") + name +
               QStringLiteral("</td><td>H21</td><td>") + club + QStringLiteral("</td>") + Right +
               QLatin1String(time) + QStringLiteral("</td>");
    };
    const auto narrowScore = [](const char *place, const char *score) -> QString {
        return QStringLiteral("<td>") + QLatin1String(place) +
               QStringLiteral("</td><td>Anna Berg</td><td>H21</td>") + Right +
               QLatin1String(score) + QStringLiteral("</td>");
    };
    const auto wideScore = [](const char *place, const char *time, const char *score) -> QString {
        return QStringLiteral("<td>") + QLatin1String(place) +
               QStringLiteral("</td><td>Anna Berg</td><td>H21</td><td>OK Nord</td>") + Right +
               QStringLiteral("330</td>") + Right + QStringLiteral("20</td>") + Right +
               QLatin1String(time) + QStringLiteral("</td>") + Right + QLatin1String(score) +
               QStringLiteral("</td>");
    };
    const QString anna = QStringLiteral("Anna Berg");
    const QString club = QStringLiteral("OK Nord");
    const auto withName = [](const char *first, const char *last) {
        return line({{FirstName, QString::fromUtf8(first)}, {LastName, QString::fromUtf8(last)}});
    };
    // Only the name varies: place 1, club OK Nord and time 45:10, as in the default line.
    const auto nameCell = [&](const QString &name) -> QString {
        return normal("1", name, club, "45:10");
    };

    // Status: anything but "0" loses place and score; 1, 2, 3 name the reason.
    const auto status = [](const char *code) { return line({{Status, QLatin1String(code)}}); };
    QTest::newRow("status 0") << false << status("0") << normal("1", anna, club, "45:10");
    // Codes 1, 2 and 3 replace the time with DNS, DNF and MP; the other non-zero codes keep the
    // time.
    QTest::newRow("status 1") << false << status("1") << normal("--", anna, club, "DNS");
    QTest::newRow("status 2") << false << status("2") << normal("--", anna, club, "DNF");
    QTest::newRow("status 3") << false << status("3") << normal("--", anna, club, "MP");
    QTest::newRow("status 4") << false << status("4") << normal("--", anna, club, "45:10");
    // The status is compared as text: an empty field and '00' are not '0', so they lose the place
    // like code 4 and keep the time.
    QTest::newRow("status empty") << false << status("") << normal("--", anna, club, "45:10");
    QTest::newRow("status 00") << false << status("00") << normal("--", anna, club, "45:10");
    const auto scoreStatus = [](const char *code) {
        return scoreLine({{Status, QLatin1String(code)}});
    };
    QTest::newRow("narrow score status 0") << true << scoreStatus("0") << narrowScore("1", "310");
    // A score row that loses its place shows score 0 instead of the file's 310; the narrow layout
    // has no time cell for the status.
    QTest::newRow("narrow score status 2") << true << scoreStatus("2") << narrowScore("--", "0");
    QTest::newRow("wide score status 0")
        << false << scoreStatus("0") << wideScore("1", "45:10", "310");
    QTest::newRow("wide score status 1")
        << false << scoreStatus("1") << wideScore("--", "DNS", "0");
    // Code 9 has no name, so the time stays, while the place and the score are still dropped.
    QTest::newRow("wide score status 9")
        << false << scoreStatus("9") << wideScore("--", "45:10", "0");
    // Only the exact marker 'Score' in the Kind field makes a score row.
    QTest::newRow("score marker in other case is no score line")
        << false << line({{Kind, QStringLiteral("score")}}) << normal("1", anna, club, "45:10");

    // ZIR means no club; only the exact text does.
    const auto withClub = [](const char *text) { return line({{Club, QLatin1String(text)}}); };
    // The club cell is emptied but kept, so the row still has its cells; lowercase or padded
    // variants show as written.
    QTest::newRow("club ZIR") << true << withClub("ZIR") << normal("1", anna, QString(), "45:10");
    QTest::newRow("club zir") << true << withClub("zir")
                              << normal("1", anna, QStringLiteral("zir"), "45:10");
    QTest::newRow("club ' ZIR'") << true << withClub(" ZIR")
                                 << normal("1", anna, QStringLiteral(" ZIR"), "45:10");
    QTest::newRow("club 'ZIR '") << true << withClub("ZIR ")
                                 << normal("1", anna, QStringLiteral("ZIR "), "45:10");

    // The name cell is first part, blank, last part, trimmed.
    QTest::newRow("two-part names")
        << false << withName("A B", "C D") << nameCell(QStringLiteral("A B C D"));
    QTest::newRow("only last part") << false << withName("", "X") << nameCell(QStringLiteral(" X"));
    QTest::newRow("only first part")
        << false << withName("X", "") << nameCell(QStringLiteral("X "));
    QTest::newRow("no name") << false << withName("", "") << nameCell(QStringLiteral(" "));
    QTest::newRow("blank before first part")
        << false << withName(" Anna", "Berg") << nameCell(anna);

    // The narrow page cuts name cells over 20 characters, counted before escaping.
    QTest::newRow("narrow, 20 characters") << true << withName("Annabella", "Bergstrand")
                                           << nameCell(QStringLiteral("Annabella Bergstrand"));
    // Longer names keep 17 characters plus '...': 'Annabella Bergstrandh' has 9 + 1 + 11 = 21, so
    // it becomes 'Annabella Bergstr...', 20 characters in all.
    QTest::newRow("narrow, 21 characters") << true << withName("Annabella", "Bergstrandh")
                                           << nameCell(QStringLiteral("Annabella Bergstr..."));
    QTest::newRow("wide, 21 characters") << false << withName("Annabella", "Bergstrandh")
                                         << nameCell(QStringLiteral("Annabella Bergstrandh"));
    // The byte strings are UTF-8 read by fromUtf8. Counting each reference in the expected cell as
    // one character gives 4 + 1 + 15 = 20, so the name stays whole even though escaping makes the
    // cell much longer.
    QTest::newRow("narrow, 20 accented characters")
        << true
        << withName("\xc3\x84rla", "\xc3\x96"
                                   "berg-Lindstr\xc3\xb6m")
        << nameCell(QStringLiteral("&#196;rla &#214;berg-Lindstr&#246;m"));
    // Counting each reference as one character, the expected cell keeps 10 + 1 + 6 = 17 characters
    // before the dots.
    QTest::newRow("narrow, accented characters around the cut")
        << true
        << withName("\xc3\x89lise-Anne", "Sj\xc3\xb6str\xc3\xb6m-\xc3\x85"
                                         "berg")
        << nameCell(QStringLiteral("&#201;lise-Anne Sj&#246;str..."));
    // 11 + 1 + 10 = 22 characters are cut to 11 + 1 + 5. The cut falls after five of the ten
    // ampersands, and escaping happens only after the cut.
    QTest::newRow("narrow, markup in a long name")
        << true << withName("<b>&<b>&<b>", "&&&&&&&&&&")
        << nameCell(QStringLiteral(
               "&lt;b&gt;&amp;&lt;b&gt;&amp;&lt;b&gt; &amp;&amp;&amp;&amp;&amp;..."));
    // Sixteen characters outside the basic plane take 32 UTF-16 units, but 'Anna ' plus 16 counts
    // 21, so 17 remain: 'Anna ' and 12 of them.
    QTest::newRow("narrow, characters beyond the basic plane count once")
        << true
        << withName("Anna", "\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"
                            "\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"
                            "\U0001F600\U0001F600\U0001F600\U0001F600")
        << nameCell(QStringLiteral("Anna ") + QStringLiteral("&#128512;").repeated(12) +
                    QStringLiteral("..."));

    // Double quotes are dropped wherever they stand.
    QString quoted;
    // The line feed is chopped first so it stays outside the quotes; then each field is wrapped,
    // and the trailing ';' is removed before the line feed returns.
    for (const QString &field : line().chopped(1).split(QLatin1Char(';')))
        quoted += QLatin1Char('"') + field + QStringLiteral("\";");
    quoted.chop(1);
    quoted += QLatin1Char('\n');
    QTest::newRow("every field quoted") << true << quoted << normal("1", anna, club, "45:10");
    QTest::newRow("quote inside a name")
        << true << withName("An\"na", "Be\"rg\"") << nameCell(anna);

    // Every text from the file is escaped; everything above U+007E becomes a reference.
    QTest::newRow("hostile cells")
        << false
        << line({{FirstName, QStringLiteral("<script>alert(1)</script>")},
                 {LastName, QStringLiteral("&copy")},
                 {Club, QStringLiteral("Tom & Jerry <i>")},
                 {Class, QStringLiteral("<b>")},
                 {Time, QStringLiteral("</td></tr></table>")},
                 {Place, QStringLiteral("&#1")}})
        << QStringLiteral("<td>&amp;#1</td><td>&lt;script&gt;alert(1)&lt;/script&gt; &amp;copy</td>"
                          "<td>&lt;b&gt;</td><td>Tom &amp; Jerry &lt;i&gt;</td>") +
               Right + QStringLiteral("&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;</td>");
    // Read through QLatin1String, the bytes become characters up to U+00FF that get references;
    // the C0 control becomes &#65533; and the tab stays.
    QTest::newRow("Latin-1 and control characters in a cell")
        << true << withClub("\xd8rienteering\x96Klubb\x01\t")
        << normal("1", anna, QStringLiteral("&#216;rienteering&#150;Klubb&#65533;\t"), "45:10");

    // A line of exactly 44 fields keeps its line end in the place cell;
    // whitespace there does not change what the page shows.
    QTest::newRow("place as last field keeps the line end")
        << true << line({}, 44) << normal("1\n", anna, club, "45:10");
}

void TestSiDataProcessor::rowCells()
{
    QFETCH(bool, narrow);
    QFETCH(QString, line);
    QFETCH(QString, expected);

    const QStringList sections = sectionsOf(narrow, {ExportHeader, line});
    // One header line and one kept line give seven section entries: heading, table opening, header
    // row, '<tr>', cells, '</tr>' and table end.
    QCOMPARE(sections.size(), 7);
    QCOMPARE(sections.at(4), expected);
}

void TestSiDataProcessor::documentIsPureAscii()
{
    QString everyCharacter;
    // Every code from 1 to 0xFF, then a character beyond Latin-1, one outside the basic plane and
    // an unpaired high surrogate. These serve as first name, club, key, title and subtitle.
    for (char16_t code = 1; code <= 0xFF; ++code)
        everyCharacter += QChar(code);
    everyCharacter += QStringLiteral("\u2013\U0001F600") + QChar(0xD800);
    const QString hostileLine =
        line({{FirstName, everyCharacter}, {Club, everyCharacter}, {Key, everyCharacter}});

    for (bool narrow : {true, false}) {
        const QStringList document =
            makeReport(narrow, {ExportHeader, hostileLine}, everyCharacter, everyCharacter);
        // The wide frame and end alone make 31 entries, so at least one section entry must be
        // present; for the narrow one, with 26 + 2, it takes at least four.
        QVERIFY(document.size() > 31);
        for (const QString &entry : document)
            for (QChar c : entry)
                QVERIFY2(c.unicode() < 0x80, qPrintable(entry));
    }
}

void TestSiDataProcessor::rowStatuses_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("time");
    QTest::addColumn<RunnerStatus>("expected");

    QTest::newRow("valid, timed") << "0"
                                  << "45:10" << RunnerStatus::Finished;
    // Status 0 with an empty or blank time means the runner is still out.
    QTest::newRow("valid, no time") << "0"
                                    << "" << RunnerStatus::StillOut;
    QTest::newRow("valid, blank time") << "0"
                                       << "  " << RunnerStatus::StillOut;
    // A non-zero status decides the result even when the time is empty, as the DNS, DNF and other
    // rows show.
    QTest::newRow("did not start") << "1"
                                   << "" << RunnerStatus::DidNotStart;
    QTest::newRow("did not finish") << "2"
                                    << "" << RunnerStatus::DidNotFinish;
    QTest::newRow("mispunch") << "3"
                              << "51:00" << RunnerStatus::Mispunch;
    QTest::newRow("other status, no time") << "4"
                                           << "" << RunnerStatus::Other;
}

void TestSiDataProcessor::rowStatuses()
{
    QFETCH(QString, status);
    QFETCH(QString, time);
    QFETCH(RunnerStatus, expected);

    // The row under test stands between two finished runners of its class.
    CSiDataProcessor processor(
        nullptr, {ExportHeader, line(), line({{Status, status}, {Time, time}}), line()}, Title,
        Subtitle);
    // The report is built before sections() is read. All three lines share key H21, so there is
    // one section, and statuses follow row order.
    processor.MakeWideReport();
    QCOMPARE(processor.sections().size(), 1);
    const ResultSection &section = processor.sections().first();
    QCOMPARE(section.statuses,
             QVector<RunnerStatus>({RunnerStatus::Finished, expected, RunnerStatus::Finished}));
    // Both neighbours finished, so stillOut counts just the middle row: 1 when it is still out,
    // else 0.
    QCOMPARE(section.stillOut, expected == RunnerStatus::StillOut ? 1 : 0);
}

void TestSiDataProcessor::everyRowKeepsItsOwnColumns()
{
    // A score runner in a normal class: the page's table is headed by the
    // first row, the sections say what each row's cells are.
    CSiDataProcessor processor(nullptr, {ExportHeader, line(), scoreLine()}, Title, Subtitle);
    processor.MakeWideReport();
    const ResultSection &section = processor.sections().first();
    QStringList headers;
    // columnsOf(row) gives each row its own column list, as long as that row's cells. So the
    // second row, a score row, has eight columns even though the table header follows the first
    // row.
    for (qsizetype row = 0; row < section.rows.size(); ++row) {
        QCOMPARE(section.columnsOf(row).size(), section.rows.at(row).size());
        QStringList rowHeaders;
        for (const ResultColumn &column : section.columnsOf(row))
            rowHeaders.append(column.header);
        headers.append(rowHeaders.join(QLatin1Char('|')));
    }
    // The first header is empty, for the place column, matching the empty header cell in
    // TableOpen.
    QCOMPARE(headers, QStringList({QStringLiteral("|Name|Class|Club|Time"),
                                   QStringLiteral("|Name|Class|Club|Gross|Penalty|Time|Score")}));
    // Stored cells are plain texts without cell markup, in score order: place, name, class, club,
    // gross, penalty, time, score.
    QCOMPARE(section.rows.at(1),
             QStringList({QStringLiteral("1"), QStringLiteral("Anna Berg"), QStringLiteral("H21"),
                          QStringLiteral("OK Nord"), QStringLiteral("330"), QStringLiteral("20"),
                          QStringLiteral("45:10"), QStringLiteral("310")}));
}

QTEST_GUILESS_MAIN(TestSiDataProcessor)
#include "tst_sidataprocessor.moc"
