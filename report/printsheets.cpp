#include "printsheets.h"

#include "htmlescape.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QStringBuilder>

#include <algorithm>
#include <cmath>

namespace {

namespace SheetText {
constexpr char Provisional[] = "Provisional results";
constexpr char PrintedAt[] = ", printed ";
constexpr char Continued[] = " (continued)";
constexpr char SheetOf[] = "Sheet %1 of %2";
} // namespace SheetText

// Day, month and time as a board reader expects them, in any locale.
constexpr QLatin1String TimeFormat("d MMM yyyy, HH:mm");

// The sheet's type and the heights of its lines. Every line has a fixed
// height, so what fits on a sheet is known before the renderer sees it.
struct Typography
{
    double rowPt;      // rows and column headings
    double rowMm;      // one row's height
    double titleMm;    // competition title
    double subtitleMm; // second heading line (wide sheets only)
    double infoMm;     // time of printing and sheet number
    double headingMm;  // section heading
};

constexpr Typography WideType{10, 5.0, 7.0, 5.5, 5.0, 7.0};
constexpr Typography NarrowType{8.5, 4.3, 6.0, 0, 4.5, 6.0};

// Paper narrower than this (a roll of a splits printer) gets the narrow
// sheet's type in either format.
constexpr double NarrowPaperMm = 120;

// Between cells and after rows in what a sheet's signature is made of.
constexpr QChar CellEnd(0x1f);
constexpr QChar RowEnd(0x1e);

// Kept free at the foot of every sheet: the renderer's own rounding must
// never push a row onto a sheet of its own.
constexpr double SafetyMm = 2.0;

// Relative column widths, by what the column holds. On a narrow roll the
// name takes what the club can spare: it is what a runner looks for.
double columnWeight(const ResultColumn &column, bool first, bool narrowPaper)
{
    if (first)
        return 2.5; // place
    if (column.rightAligned)
        return 4.5; // times and scores
    if (column.header == QLatin1String("Name"))
        return narrowPaper ? 11.0 : 9.0;
    if (column.header == QLatin1String("Club"))
        return narrowPaper ? 4.5 : 6.0;
    return 3.5;
}

QString mm(double value)
{
    return QString::number(value, 'f', 2) % QLatin1String("mm");
}

QString styleSheet(const Typography &type, double sheetMm)
{
    return QLatin1String("<style>"
                         "*{margin:0;padding:0;box-sizing:border-box}"
                         "body{font-family:Arial,'Liberation Sans',sans-serif;color:#000}"
                         ".sheet{overflow:hidden;break-after:page}"
                         ".sheet:last-child{break-after:auto}"
                         ".line{white-space:nowrap;overflow:hidden;text-overflow:ellipsis}"
                         ".title{font-weight:bold;font-size:") %
           QString::number(type.rowPt * 1.3, 'f', 1) % QLatin1String("pt;height:") %
           mm(type.titleMm) % QLatin1String(";line-height:") % mm(type.titleMm) %
           QLatin1String("}.subtitle{font-size:") % QString::number(type.rowPt, 'f', 1) %
           QLatin1String("pt;height:") % mm(type.subtitleMm) % QLatin1String(";line-height:") %
           mm(type.subtitleMm) % QLatin1String("}.info{display:flex;font-size:") %
           QString::number(type.rowPt * 0.85, 'f', 1) % QLatin1String("pt;height:") %
           mm(type.infoMm) % QLatin1String(";line-height:") % mm(type.infoMm) %
           QLatin1String(";border-bottom:0.3mm solid #000}"
                         ".info .when{flex:1;white-space:nowrap;overflow:hidden}"
                         ".info .sheetno{white-space:nowrap;padding-left:2mm}"
                         ".heading{font-weight:bold;font-size:") %
           QString::number(type.rowPt * 1.15, 'f', 1) % QLatin1String("pt;height:") %
           mm(type.headingMm) % QLatin1String(";line-height:") % mm(type.headingMm) %
           QLatin1String("}table{width:100%;table-layout:fixed;border-collapse:collapse;"
                         "font-size:") %
           QString::number(type.rowPt, 'f', 1) %
           QLatin1String("pt}td,th{white-space:nowrap;overflow:hidden;text-overflow:ellipsis;"
                         "padding:0 0.8mm;text-align:left;height:") %
           mm(type.rowMm) % QLatin1String(";line-height:") % mm(type.rowMm) %
           QLatin1String("}th{font-weight:bold;border-bottom:0.2mm solid #000}"
                         ".r{text-align:right}"
                         ".sheet{height:") %
           mm(sheetMm) % QLatin1String("}</style>");
}

// One sheet being filled: its markup, the height still free, and what it
// shows for its signature.
struct SheetBuilder
{
    QString body;
    double freeMm = 0;
    int section = -1;
    QString content;
};

class Layout
{
public:
    Layout(const SheetsRequest &request, const SheetFilter &keep)
        : m_request(request), m_keep(keep),
          m_narrowType(request.narrow || request.widthMm < NarrowPaperMm),
          m_type(m_narrowType ? NarrowType : WideType),
          m_when(QLatin1String(SheetText::Provisional) % QLatin1String(SheetText::PrintedAt) %
                 QLocale::c().toString(request.printedAt, TimeFormat))
    {
        m_bandMm = m_type.titleMm + m_type.infoMm +
                   (request.narrow || request.subtitle.isEmpty() ? 0 : m_type.subtitleMm);
        m_usableMm = std::max(request.heightMm - SafetyMm, 0.0);
    }

    SheetsDocument build()
    {
        for (qsizetype i = 0; i < m_request.sections.size(); ++i) {
            if (m_request.sectionPerSheet)
                closeGroup();
            m_section = int(i);
            addSection(m_request.sections.at(i));
        }
        // A page without results still says what it is and when it was printed.
        if (m_request.sections.isEmpty())
            newSheet();
        closeGroup();

        SheetsDocument document;
        document.sheetCount = int(m_sheets.size());
        document.sheets = m_sheets;
        document.html = QLatin1String("<!DOCTYPE html><html><head><meta charset=\"us-ascii\">"
                                      "<title>") %
                        escapeForHtml(m_request.title) % QLatin1String("</title>") %
                        styleSheet(m_type, m_usableMm) % QLatin1String("</head><body>") % m_html %
                        QLatin1String("</body></html>\n");
        return document;
    }

private:
    // A table needs its heading, its column headings and at least one row.
    double sectionStartMm() const { return m_type.headingMm + 2 * m_type.rowMm; }

    void addSection(const ResultSection &section)
    {
        if (m_group.isEmpty() || m_group.last().freeMm < sectionStartMm())
            newSheet();
        openTable(section, false);
        for (const QStringList &row : section.rows) {
            if (m_group.last().freeMm < m_type.rowMm) {
                closeTable();
                newSheet();
                openTable(section, true);
            }
            appendRow(section, row);
        }
        closeTable();
    }

    // A sheet's section is the one it starts with.
    void newSheet()
    {
        m_group.append(SheetBuilder());
        m_group.last().freeMm = m_usableMm - m_bandMm;
        m_group.last().section = m_section;
    }

    void openTable(const ResultSection &section, bool continued)
    {
        SheetBuilder &sheet = m_group.last();
        sheet.content += section.key % (continued ? QLatin1Char('+') : QLatin1Char('-'));
        sheet.body += QLatin1String("<div class=\"heading line\">") % escapeForHtml(section.key) %
                      (continued ? QString::fromLatin1(SheetText::Continued) : QString()) %
                      QLatin1String("</div><table><colgroup>");
        double total = 0;
        for (qsizetype i = 0; i < section.columns.size(); ++i)
            total += columnWeight(section.columns.at(i), i == 0, m_narrowType);
        for (qsizetype i = 0; i < section.columns.size(); ++i)
            sheet.body +=
                QLatin1String("<col style=\"width:") %
                QString::number(100 * columnWeight(section.columns.at(i), i == 0, m_narrowType) /
                                    total,
                                'f', 2) %
                QLatin1String("%\">");
        sheet.body += QLatin1String("</colgroup><tr>");
        for (const ResultColumn &column : section.columns)
            sheet.body +=
                (column.rightAligned ? QLatin1String("<th class=\"r\">") : QLatin1String("<th>")) %
                escapeForHtml(column.header) % QLatin1String("</th>");
        sheet.body += QLatin1String("</tr>");
        sheet.freeMm -= m_type.headingMm + m_type.rowMm;
    }

    void appendRow(const ResultSection &section, const QStringList &row)
    {
        SheetBuilder &sheet = m_group.last();
        for (const QString &cell : row)
            sheet.content += cell % CellEnd;
        sheet.content += RowEnd;
        sheet.body += QLatin1String("<tr>");
        for (qsizetype i = 0; i < section.columns.size(); ++i) {
            sheet.body += section.columns.at(i).rightAligned ? QLatin1String("<td class=\"r\">")
                                                             : QLatin1String("<td>");
            appendEscapedHtml(sheet.body, row.value(i));
            sheet.body += QLatin1String("</td>");
        }
        sheet.body += QLatin1String("</tr>");
        sheet.freeMm -= m_type.rowMm;
    }

    void closeTable() { m_group.last().body += QLatin1String("</table>"); }

    // Writes the sheets made since the last group, each with its band;
    // the sheet numbers count within the group.
    void closeGroup()
    {
        const qsizetype count = m_group.size();
        for (qsizetype i = 0; i < count; ++i) {
            SheetInfo info;
            info.section = m_group.at(i).section;
            info.number = int(i + 1);
            info.count = int(count);
            info.signature =
                QCryptographicHash::hash((m_group.at(i).content % QString::number(count)).toUtf8(),
                                         QCryptographicHash::Sha1);
            if (m_keep && !m_keep(info))
                continue;
            m_sheets.append(info);
            m_html += QLatin1String("<div class=\"sheet\"><div class=\"title line\">") %
                      escapeForHtml(m_request.title) % QLatin1String("</div>");
            if (!m_request.narrow && !m_request.subtitle.isEmpty())
                m_html += QLatin1String("<div class=\"subtitle line\">") %
                          escapeForHtml(m_request.subtitle) % QLatin1String("</div>");
            m_html += QLatin1String("<div class=\"info\"><span class=\"when\">") % m_when %
                      QLatin1String("</span><span class=\"sheetno\">") %
                      QString::fromLatin1(SheetText::SheetOf).arg(i + 1).arg(count) %
                      QLatin1String("</span></div>") % m_group.at(i).body % QLatin1String("</div>");
        }
        m_group.clear();
    }

    const SheetsRequest &m_request;
    const SheetFilter &m_keep;
    const bool m_narrowType;
    const Typography m_type;
    const QString m_when;
    double m_bandMm = 0;
    double m_usableMm = 0;
    QVector<SheetBuilder> m_group;
    int m_section = -1;
    QString m_html;
    QVector<SheetInfo> m_sheets;
};

} // namespace

SheetsDocument layOutSheets(const SheetsRequest &request, const SheetFilter &keep)
{
    return Layout(request, keep).build();
}
