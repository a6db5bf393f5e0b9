#pragma once

// The fixed pieces of the results page: the fields of a splits line that the
// page reads, the markup written around the competition texts, and the three
// column layouts of a section table. Everything here is ASCII and goes into
// the page as it stands; only texts from the competition files are escaped.

#include <QLatin1String>

namespace SplitsField {
// 0-based positions in a splits line split at ';'.
inline constexpr int LastName = 3;
inline constexpr int FirstName = 4;
inline constexpr int Time = 11;
inline constexpr int Status = 12;
inline constexpr int Club = 15;
inline constexpr int SectionKey = 18;
inline constexpr int Score = 20;
inline constexpr int GrossScore = 21;
inline constexpr int Penalty = 22;
inline constexpr int Class = 23;
inline constexpr int EventKind = 24;
inline constexpr int Place = 43;
// A line with fewer fields than this cannot be shown and is skipped.
inline constexpr int MinimumCount = Place + 1;
} // namespace SplitsField

namespace SplitsValue {
inline constexpr QLatin1Char Separator(';');
inline constexpr QLatin1Char Quote('"');
inline constexpr QLatin1String ScoreEvent("Score");
// The results program's placeholder for "no club".
inline constexpr QLatin1String NoClub("ZIR");
inline constexpr QLatin1String StatusValid("0");
inline constexpr QLatin1String StatusDidNotStart("1");
inline constexpr QLatin1String StatusDidNotFinish("2");
inline constexpr QLatin1String StatusMispunch("3");
} // namespace SplitsValue

namespace ReportMarkup {

// Head, in order: start, title, style sheet, body rule, end.
inline constexpr QLatin1String HeadStart[] = {
    QLatin1String("<!doctype html public '-//W3C//DTD HTML 4.01//EN' "
                  "'http://www.w3.org/TR/html4/strict.dtd'>"),
    QLatin1String("<html>"),
    QLatin1String("<head>"),
};
inline constexpr QLatin1String TitleOpen("<title>");
inline constexpr QLatin1String TitleClose("</title>");
inline constexpr QLatin1String StyleSheet[] = {
    QLatin1String("<style type=\"text/css\">"),
    QLatin1String("/*Reset Style*/"),
    QLatin1String("a:link, a, a.visited { text-decoration:none; }"),
    QLatin1String("body,div,dl,dt,dd,ul,ol,li,h1,h2,h3,h4,h5,h6,pre,form, "
                  "fieldset,input,textarea,blockquote,th,td,p { margin:0; padding:0; }"),
    QLatin1String("h1 a, h2 a, h3 a, h4 a, h5 a, h6 a, h1 a:hover, h2 a:hover, h3 a:hover, "
                  "h4 a:hover, h5 a:hover, h6 a:hover { text-decoration:none; }"),
    QLatin1String("table { border-collapse:collapse; border-spacing:0; }"),
    QLatin1String("fieldset,img { border:0; }"),
    QLatin1String("address,caption,cite,code,dfn,/*strong,th*/,var { font-style:normal; "
                  "font-weight:normal; }"),
    QLatin1String("ul,ol { list-style:none; }"),
    QLatin1String("caption,th { text-align:left; }"),
    QLatin1String("q:before,q:after { content:''; }"),
    QLatin1String("abbr,acronym { border:0; }"),
    QLatin1String("/*Remove Element*/"),
    QLatin1String("#links,#footer {display:none;}"),
    QLatin1String("/*Body*/"),
};
// The body rule is the only head entry that differs between the two
// documents: its font size.
inline constexpr QLatin1String BodyRuleStart(
    "body {margin:0; padding:0; line-height: 1.4em; word-spacing:1px; letter-spacing:0.2px; "
    "font-size: ");
inline constexpr QLatin1String NarrowFontSize("36px");
inline constexpr QLatin1String WideFontSize("28px");
inline constexpr QLatin1String
    BodyRuleEnd("; font-family:Arial, sans serif; color: #000;}/*Table*/");
inline constexpr QLatin1String HeadEnd[] = {
    QLatin1String("table { border-collapse:separate; border-spacing:5px; margin-left:0em; "
                  "margin-right:0em}"),
    QLatin1String("/* Hide URL */"),
    QLatin1String("a:link, a:visited {display: none}"),
    QLatin1String("</style>"),
    QLatin1String("</head>"),
    QLatin1String("<body>"),
};

// Page headings of the wide document.
inline constexpr QLatin1String TitleHeadingOpen("<H1>");
inline constexpr QLatin1String TitleHeadingClose("</H1>\n");
inline constexpr QLatin1String SubtitleHeadingOpen("<H2>");
inline constexpr QLatin1String SubtitleHeadingClose("</H2>");
inline constexpr QLatin1String ProvisionalHeading("<H3>Provisional Results</H3>");

// Sections and their tables.
inline constexpr QLatin1String SectionHeadingOpen("<H3>");
inline constexpr QLatin1String SectionHeadingClose("</H3>");
inline constexpr QLatin1String TableOpen("<table cellspacing=\"10\"><tr><th></th>");
inline constexpr QLatin1String HeaderCellOpen("<th>");
inline constexpr QLatin1String HeaderCellClose("</th>");
inline constexpr QLatin1String RowOpen("<tr>");
inline constexpr QLatin1String RowClose("</tr>");
inline constexpr QLatin1String DataCellOpen("<td");
inline constexpr QLatin1String DataCellOpenEnd(">");
inline constexpr QLatin1String DataCellClose("</td>");
inline constexpr QLatin1String TableClose("</table>\n");

inline constexpr QLatin1String DocumentEnd[] = {
    QLatin1String("</body>"),
    QLatin1String("</html>"),
};

// Cell texts that replace the line's own for a competitor without a valid result.
inline constexpr QLatin1String NoPlace("--");
inline constexpr QLatin1String NoScore("0");
inline constexpr QLatin1String DidNotStart("DNS");
inline constexpr QLatin1String DidNotFinish("DNF");
inline constexpr QLatin1String Mispunch("MP");

// The narrow document cuts a longer name cell to its first characters and an ellipsis.
inline constexpr int NameCellLimit = 20;
inline constexpr QLatin1String NameCut("...");

} // namespace ReportMarkup

namespace ReportLayout {

// One table column: the splits field that fills it, its header text and the
// attribute of its data cells. The name column (FirstName) also shows
// LastName; the LastName column is hidden and only keeps the lists in step.
struct Column
{
    int field;
    QLatin1String header;
    QLatin1String attribute;
};

inline constexpr QLatin1String Left;
inline constexpr QLatin1String Right(" ALIGN=\"right\" ");

inline constexpr Column Normal[] = {
    {SplitsField::Place, {}, Left},
    {SplitsField::FirstName, QLatin1String("Name"), Left},
    {SplitsField::LastName, {}, {}},
    {SplitsField::Class, QLatin1String("Class"), Left},
    {SplitsField::Club, QLatin1String("Club"), Left},
    {SplitsField::Time, QLatin1String("Time"), Right},
};

inline constexpr Column NarrowScore[] = {
    {SplitsField::Place, {}, Left},
    {SplitsField::FirstName, QLatin1String("Name"), Left},
    {SplitsField::LastName, {}, {}},
    {SplitsField::Class, QLatin1String("Class"), Left},
    {SplitsField::Score, QLatin1String("Score"), Right},
};

inline constexpr Column WideScore[] = {
    {SplitsField::Place, {}, Left},
    {SplitsField::FirstName, QLatin1String("Name"), Left},
    {SplitsField::LastName, {}, {}},
    {SplitsField::Class, QLatin1String("Class"), Left},
    {SplitsField::Club, QLatin1String("Club"), Left},
    {SplitsField::GrossScore, QLatin1String("Gross"), Right},
    {SplitsField::Penalty, QLatin1String("Penalty"), Right},
    {SplitsField::Time, QLatin1String("Time"), Right},
    {SplitsField::Score, QLatin1String("Score"), Right},
};

} // namespace ReportLayout
