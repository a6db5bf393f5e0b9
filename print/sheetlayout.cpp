#include "sheetlayout.h"

#include "reportmarkup.h"

#include <QCryptographicHash>
#include <QFontMetricsF>
#include <QHash>
#include <QLocale>
#include <QPaintDevice>
#include <QStringBuilder>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <numeric>

namespace {

namespace SheetWords {
constexpr char PrintedAt[] = "Provisional results, printed %1";
constexpr char Continued[] = "%1 (continued)";
constexpr char SheetOf[] = "Sheet %1 of %2";
constexpr char StillOut[] = "%1 still out";
constexpr char ClassSeparator[] = ", ";
constexpr char TakeDownSheet[] = "Take down sheet %1 of this class: it is no longer needed";
constexpr char TakeDownSheets[] =
    "Take down sheets %1 to %2 of this class: they are no longer needed";
constexpr char NoMoreResults[] = "No more results in this class";
} // namespace SheetWords

// Day, month and time as a board reader expects them, in any locale.
constexpr QLatin1String TimeFormat("d MMM yyyy, HH:mm");

// The row type in points. The narrow page exists for its larger type: the
// results page gives it 36 px against the wide page's 28 px.
constexpr double WideRowPt = 10;
constexpr double NarrowRowPt = 13;

enum SheetFont
{
    TitleFont,
    SubtitleFont,
    ClassesFont,
    InfoFont,
    HeadingFont,
    NoteFont,
    ColumnHeadingFont,
    RowFont,
    FontCount
};

struct FontSpec
{
    double scale; // of the row type
    bool bold;
};

// In SheetFont's order. The class heading stands out from the rows.
constexpr FontSpec FontSpecs[FontCount] = {
    {1.3, true}, {1.0, false}, {1.0, true}, {0.85, false},
    {1.5, true}, {0.9, false}, {0.9, true}, {1.0, false},
};

// Spaces, in units of the row type.
constexpr double CellPaddingEm = 0.35; // either side of a cell's text
constexpr double RowGapEm = 0.15;      // below every row
constexpr double SectionGapEm = 0.6;   // above every class heading
constexpr double RuleGapEm = 0.25;     // between a text and the rule under it
constexpr double BandGapEm = 0.5;      // below the band's rule
constexpr double InfoGapEm = 1.0;      // between the time of printing and the sheet number
constexpr double RuleWidthEm = 0.05;
// Narrower paper than this cannot show a row of results.
constexpr double MinimumWidthEm = 10;

// Fewer rows of a class than this are not left at a sheet's foot where a
// move avoids it.
constexpr int FewestRowsAtFoot = 3;

// Between cells and after rows in what a sheet's signature is made of.
constexpr QChar CellEnd(0x1f);
constexpr QChar RowEnd(0x1e);

// Fonts are measured on this device, at 72 dots per inch, so that every
// length of the layout is in points, whatever device paints it later.
class PointDevice : public QPaintDevice
{
public:
    QPaintEngine *paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 72;
        default:
            return QPaintDevice::metric(metric);
        }
    }
};

QFont makeFont(double pointSize, bool bold)
{
    QFont font;
    // Arial where it is installed; fontconfig gives Liberation Sans, its
    // metric twin, elsewhere.
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    // Unhinted advances scale with the device, so what is measured here at
    // 72 dpi is what the printer's resolution draws.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The longest start of `text` no wider than `width`, at a character
// boundary; never less than one character.
qsizetype fittingPrefix(const QString &text, const QFontMetricsF &metrics, double width)
{
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype fitting = characters.toNextBoundary();
    for (qsizetype end = characters.toNextBoundary(); end > 0; end = characters.toNextBoundary()) {
        if (metrics.horizontalAdvance(text.left(end)) > width)
            break;
        fitting = end;
    }
    return std::max<qsizetype>(fitting, 1);
}

// `text` as lines no wider than `width`: broken between words, and inside a
// word only where the word alone is wider.
QStringList wrapLines(const QString &text, const QFontMetricsF &metrics, double width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return {text};
    QStringList lines;
    QString line;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line % QLatin1Char(' ') % word;
        if (metrics.horizontalAdvance(longer) <= width) {
            line = longer;
            continue;
        }
        if (!line.isEmpty())
            lines.append(line);
        line = word;
        while (metrics.horizontalAdvance(line) > width) {
            const qsizetype cut = fittingPrefix(line, metrics, width);
            if (cut >= line.size())
                break;
            lines.append(line.left(cut));
            line = line.mid(cut);
        }
    }
    if (!line.isEmpty() || lines.isEmpty())
        lines.append(line);
    return lines;
}

bool sameColumns(const QVector<ResultColumn> &a, const QVector<ResultColumn> &b)
{
    if (a.constData() == b.constData())
        return true;
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(), [](const ResultColumn &x, const ResultColumn &y) {
            return x.header == y.header && x.rightAligned == y.rightAligned && x.field == y.field;
        });
}

// One kind of row in a section, its columns as placed on the sheet.
struct TableLayout
{
    QVector<ResultColumn> columns;
    QVector<int> shown;    // indexes into columns, in order
    QVector<double> x;     // per shown column: where its text starts
    QVector<double> width; // per shown column: room for its text
    // Per shown column: one of the text columns drawn one under another in
    // a single column, where paper too narrow for them side by side would
    // otherwise break their words.
    QVector<bool> stacked;
    QVector<QStringList> headerLines;
    double headerHeight = 0;
};

struct PreparedRow
{
    int layout = 0;
    QVector<QStringList> cells; // per shown column of its layout
    double height = 0;
};

struct PreparedSection
{
    const ResultSection *section = nullptr;
    QVector<TableLayout> layouts;
    QVector<PreparedRow> rows;
    QStringList heading;
    QStringList continuedHeading;
    QString note; // "n still out", or empty
};

// One sheet being filled: what it shows below its band, from the band's
// foot down.
struct SheetBuilder
{
    int section = -1;
    // Room kept at the foot for the note on sheets to take down.
    bool takeDownNote = false;
    QStringList classes; // as the sheet's top line names them
    double used = 0;
    bool hasResults = false;
    QVector<SheetText> texts;
    QVector<QLineF> rules;
    QString content;
};

class Layout
{
public:
    Layout(const SheetsRequest &request, const SheetFilter &keep)
        : m_request(request), m_keep(keep), m_rowPt(request.narrow ? NarrowRowPt : WideRowPt),
          m_width(request.area.width()), m_height(request.area.height())
    {
        for (const FontSpec &style : FontSpecs) {
            m_fonts.append(makeFont(m_rowPt * style.scale, style.bold));
            m_metrics.append(QFontMetricsF(m_fonts.last(), &m_device));
        }
    }

    SheetsDocument build()
    {
        SheetsDocument document;
        document.fonts = m_fonts;
        document.ruleWidth = em(RuleWidthEm);
        if (!layOutBand()) {
            document.paperTooSmall = true;
            return document;
        }
        for (qsizetype i = 0; i < m_request.sections.size(); ++i) {
            if (m_request.sectionPerSheet)
                closeGroup();
            m_section = int(i);
            placeSection(prepare(m_request.sections.at(i)));
            if (m_request.sectionPerSheet)
                keepRoomForTakeDownNote();
        }
        // A page without results still says what it is and when it was printed.
        if (m_request.sections.isEmpty())
            newSheet();
        closeGroup();
        document.sheets = std::move(m_sheets);
        return document;
    }

private:
    double em(double ems) const { return ems * m_rowPt; }
    double lineHeight(SheetFont font) const { return m_metrics.at(font).lineSpacing(); }
    double linesHeight(SheetFont font, qsizetype lines) const
    {
        return double(lines) * lineHeight(font);
    }
    double advance(SheetFont font, const QString &text) const
    {
        if (font != RowFont)
            return m_metrics.at(font).horizontalAdvance(text);
        // Clubs, classes and statuses repeat row after row: each is shaped once.
        auto known = m_rowAdvances.constFind(text);
        if (known == m_rowAdvances.constEnd())
            known = m_rowAdvances.insert(text, m_metrics.at(font).horizontalAdvance(text));
        return *known;
    }
    QStringList wrap(SheetFont font, const QString &text, double width) const
    {
        return wrapLines(text, m_metrics.at(font), width);
    }

    // The band at the top of every sheet: title, subtitle, the classes the
    // sheet holds, the time of printing and the sheet number. False when the
    // paper cannot hold it and one row of results.
    bool layOutBand()
    {
        if (!(m_width >= em(MinimumWidthEm)) || !(m_height > 0))
            return false;
        m_titleLines = wrap(TitleFont, m_request.title, m_width);
        if (!m_request.narrow && !m_request.subtitle.isEmpty())
            m_subtitleLines = wrap(SubtitleFont, m_request.subtitle, m_width);
        m_whenLines = wrap(InfoFont,
                           QString::fromLatin1(SheetWords::PrintedAt)
                               .arg(QLocale::c().toString(m_request.printedAt, TimeFormat)),
                           m_width);
        // The sheet number's room, for as many sheets as there could be.
        qsizetype mostSheets = 1;
        for (const ResultSection &section : m_request.sections)
            mostSheets += section.rows.size() + 1;
        const QString widestNumber(QString::number(mostSheets).size(), QLatin1Char('8'));
        const double numberWidth = advance(
            InfoFont, QString::fromLatin1(SheetWords::SheetOf).arg(widestNumber, widestNumber));
        m_numberOnItsOwnLine =
            advance(InfoFont, m_whenLines.last()) + em(InfoGapEm) + numberWidth > m_width;

        const double smallestContent = em(SectionGapEm) + lineHeight(HeadingFont) +
                                       lineHeight(NoteFont) + lineHeight(ColumnHeadingFont) +
                                       em(2 * RuleGapEm) + lineHeight(RowFont) + em(RowGapEm);
        return bandHeight(1) + smallestContent <= m_height;
    }

    double bandHeight(qsizetype classLines) const
    {
        const qsizetype infoLines = m_whenLines.size() + (m_numberOnItsOwnLine ? 1 : 0);
        return linesHeight(TitleFont, m_titleLines.size()) +
               linesHeight(SubtitleFont, m_subtitleLines.size()) +
               linesHeight(ClassesFont, classLines) + linesHeight(InfoFont, infoLines) +
               em(RuleGapEm) + em(BandGapEm);
    }

    QStringList classLines(const QStringList &classes) const
    {
        return classes.isEmpty()
                   ? QStringList()
                   : wrap(ClassesFont, classes.join(QLatin1String(SheetWords::ClassSeparator)),
                          m_width);
    }

    PreparedSection prepare(const ResultSection &section) const
    {
        PreparedSection prepared;
        prepared.section = &section;
        prepared.heading = wrap(HeadingFont, section.key, m_width);
        prepared.continuedHeading =
            wrap(HeadingFont, QString::fromLatin1(SheetWords::Continued).arg(section.key), m_width);
        if (section.stillOut > 0)
            prepared.note = QString::fromLatin1(SheetWords::StillOut).arg(section.stillOut);

        // The heading names the class: a Class column that only repeats it
        // gives its room to the club.
        bool classRepeatsHeading = true;
        for (qsizetype row = 0; row < section.rows.size() && classRepeatsHeading; ++row) {
            const QVector<ResultColumn> &columns = section.columnsOf(row);
            for (qsizetype c = 0; c < columns.size(); ++c) {
                if (columns.at(c).field == SplitsField::Class &&
                    section.rows.at(row).value(c) != section.key)
                    classRepeatsHeading = false;
            }
        }

        // Rows of each kind, their cells measured once.
        QVector<QVector<double>> cellWidths(section.rows.size());
        prepared.rows.resize(section.rows.size());
        for (qsizetype row = 0; row < section.rows.size(); ++row) {
            const QVector<ResultColumn> &columns = section.columnsOf(row);
            int layout = 0;
            while (layout < prepared.layouts.size() &&
                   !sameColumns(prepared.layouts.at(layout).columns, columns))
                ++layout;
            if (layout == prepared.layouts.size()) {
                TableLayout added;
                added.columns = columns;
                for (int c = 0; c < columns.size(); ++c) {
                    if (!(classRepeatsHeading && columns.at(c).field == SplitsField::Class))
                        added.shown.append(c);
                }
                prepared.layouts.append(added);
            }
            prepared.rows[row].layout = layout;
            for (int c : prepared.layouts.at(layout).shown)
                cellWidths[row].append(advance(RowFont, section.rows.at(row).value(c)));
        }
        for (int layout = 0; layout < prepared.layouts.size(); ++layout)
            placeColumns(prepared, layout, cellWidths);

        for (qsizetype row = 0; row < section.rows.size(); ++row) {
            PreparedRow &prepping = prepared.rows[row];
            const TableLayout &layout = prepared.layouts.at(prepping.layout);
            qsizetype lines = 1;
            qsizetype stackedLines = 0;
            for (qsizetype i = 0; i < layout.shown.size(); ++i) {
                const QString &cell = section.rows.at(row).value(layout.shown.at(i));
                prepping.cells.append(cellWidths.at(row).at(i) <= layout.width.at(i)
                                          ? QStringList(cell)
                                          : wrap(RowFont, cell, layout.width.at(i)));
                // An empty cell in the stack (a runner without a club) takes no line.
                if (layout.stacked.at(i))
                    stackedLines += cell.isEmpty() ? 0 : prepping.cells.last().size();
                else
                    lines = std::max(lines, prepping.cells.last().size());
            }
            lines = std::max(lines, stackedLines);
            prepping.height = linesHeight(RowFont, lines) + em(RowGapEm);
        }
        return prepared;
    }

    // Column widths from the texts: places, times and scores get all they
    // need; the text columns share the rest, the narrower ones first, and
    // wrap where they must.
    void placeColumns(PreparedSection &prepared, int index,
                      const QVector<QVector<double>> &cellWidths) const
    {
        TableLayout &layout = prepared.layouts[index];
        const qsizetype count = layout.shown.size();
        QVector<double> natural(count);
        QVector<bool> fixed(count);
        for (qsizetype i = 0; i < count; ++i) {
            const ResultColumn &column = layout.columns.at(layout.shown.at(i));
            natural[i] = advance(ColumnHeadingFont, column.header);
            fixed[i] = layout.shown.at(i) == 0 || column.rightAligned;
        }
        for (qsizetype row = 0; row < prepared.rows.size(); ++row) {
            if (prepared.rows.at(row).layout != index)
                continue;
            for (qsizetype i = 0; i < count; ++i)
                natural[i] = std::max(natural.at(i), cellWidths.at(row).at(i));
        }
        const double padding = em(2 * CellPaddingEm);
        for (double &width : natural)
            width += padding;

        double fixedSum = 0;
        QVector<qsizetype> flexible;
        for (qsizetype i = 0; i < count; ++i) {
            if (fixed.at(i))
                fixedSum += natural.at(i);
            else
                flexible.append(i);
        }
        QVector<double> widths = natural;
        bool stack = false;
        // Each text column keeps a few characters' room even on tight paper.
        const double flexibleFloor = em(3 * double(flexible.size()));
        if (fixedSum > 0 && fixedSum > m_width - flexibleFloor) {
            const double shrink = std::max(m_width - flexibleFloor, 0.0) / fixedSum;
            for (qsizetype i = 0; i < count; ++i) {
                if (fixed.at(i))
                    widths[i] *= shrink;
            }
            fixedSum *= shrink;
        }
        const double room = m_width - fixedSum;
        double naturalSum = 0;
        for (qsizetype i : flexible)
            naturalSum += natural.at(i);
        if (naturalSum <= room) {
            // Room left over widens the text columns alike.
            for (qsizetype i : flexible)
                widths[i] = natural.at(i) + (room - naturalSum) * natural.at(i) / naturalSum;
        } else {
            // Too little room: each text column keeps its longest word whole
            // where the room allows, and the rest goes where texts are longest.
            // The column heading is a word that must stay whole too.
            QVector<double> longestWord(count);
            for (qsizetype i : flexible)
                longestWord[i] =
                    advance(ColumnHeadingFont, layout.columns.at(layout.shown.at(i)).header) +
                    padding;
            for (qsizetype row = 0; row < prepared.rows.size(); ++row) {
                if (prepared.rows.at(row).layout != index)
                    continue;
                for (qsizetype i : flexible) {
                    if (cellWidths.at(row).at(i) + padding <= longestWord.at(i))
                        continue;
                    const QString &cell = prepared.section->rows.at(row).value(layout.shown.at(i));
                    for (const QString &word : cell.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                        longestWord[i] =
                            std::max(longestWord.at(i), advance(RowFont, word) + padding);
                }
            }
            double wordSum = 0;
            double widestWord = 0;
            for (qsizetype i : flexible) {
                wordSum += longestWord.at(i);
                widestWord = std::max(widestWord, longestWord.at(i));
            }
            // Side by side the words would break: one column under another
            // keeps them whole (a name above its club on a narrow roll).
            stack = flexible.size() > 1 && wordSum > room && widestWord <= room;
            if (wordSum <= room) {
                for (qsizetype i : flexible)
                    widths[i] = longestWord.at(i) + (room - wordSum) *
                                                        (natural.at(i) - longestWord.at(i)) /
                                                        (naturalSum - wordSum);
            } else {
                // Words too long for any room share it, the shorter ones first.
                std::sort(flexible.begin(), flexible.end(), [&](qsizetype a, qsizetype b) {
                    return longestWord.at(a) < longestWord.at(b);
                });
                double left = room;
                for (qsizetype k = 0; k < flexible.size(); ++k) {
                    const qsizetype i = flexible.at(k);
                    widths[i] = std::min(longestWord.at(i), left / double(flexible.size() - k));
                    left -= widths.at(i);
                }
            }
        }

        double x = 0;
        double stackX = -1;
        qsizetype headerLines = 1;
        qsizetype stackedHeaderLines = 0;
        for (qsizetype i = 0; i < count; ++i) {
            const bool stacked = stack && !fixed.at(i);
            layout.stacked.append(stacked);
            if (stacked && stackX >= 0) {
                layout.x.append(stackX + padding / 2);
                layout.width.append(std::max(room - padding, 1.0));
            } else {
                if (stacked)
                    stackX = x;
                const double width = stacked ? room : widths.at(i);
                layout.x.append(x + padding / 2);
                layout.width.append(std::max(width - padding, 1.0));
                x += width;
            }
            layout.headerLines.append(wrap(ColumnHeadingFont,
                                           layout.columns.at(layout.shown.at(i)).header,
                                           layout.width.last()));
            if (stacked)
                stackedHeaderLines += layout.headerLines.last().size();
            else
                headerLines = std::max(headerLines, layout.headerLines.last().size());
        }
        headerLines = std::max(headerLines, stackedHeaderLines);
        layout.headerHeight = linesHeight(ColumnHeadingFont, headerLines) + em(2 * RuleGapEm);
    }

    double headingHeight(const PreparedSection &section, bool continued, int layout) const
    {
        const QStringList &heading = continued ? section.continuedHeading : section.heading;
        double height = em(SectionGapEm) + linesHeight(HeadingFont, heading.size());
        if (!continued && !section.note.isEmpty())
            height += lineHeight(NoteFont);
        if (layout >= 0)
            height += section.layouts.at(layout).headerHeight;
        return height;
    }

    void newSheet()
    {
        m_group.append(SheetBuilder());
        m_group.last().section = m_section;
    }

    int sheetsOnBoard() const { return m_request.sheetsOnBoard.value(m_section); }

    // A class that needs fewer sheets than the board holds gets a note at
    // the foot of its last sheet; with no room there, a sheet of its own,
    // which then stands in for the board's next sheet.
    void keepRoomForTakeDownNote()
    {
        if (m_group.isEmpty() || sheetsOnBoard() <= m_group.size())
            return;
        const SheetBuilder &last = m_group.last();
        const double room = m_height - bandHeight(classLines(last.classes).size()) - last.used;
        if (room < em(SectionGapEm) + lineHeight(NoteFont))
            newSheet();
        m_group.last().takeDownNote = true;
    }

    QString takeDownNote(qsizetype count) const
    {
        const int onBoard = sheetsOnBoard();
        if (onBoard <= count)
            return QString::fromLatin1(SheetWords::NoMoreResults);
        if (onBoard == count + 1)
            return QString::fromLatin1(SheetWords::TakeDownSheet).arg(onBoard);
        return QString::fromLatin1(SheetWords::TakeDownSheets).arg(count + 1).arg(onBoard);
    }

    void placeSection(const PreparedSection &section)
    {
        const qsizetype count = section.rows.size();
        qsizetype first = 0;
        do {
            if (m_group.isEmpty())
                newSheet();
            SheetBuilder &sheet = m_group.last();
            const bool continued = first > 0;
            const QString label =
                continued ? QString::fromLatin1(SheetWords::Continued).arg(section.section->key)
                          : section.section->key;
            const double room = m_height -
                                bandHeight(classLines(sheet.classes + QStringList(label)).size()) -
                                sheet.used;
            int previousLayout = count > 0 ? section.rows.at(first).layout : -1;
            double height = headingHeight(section, continued, previousLayout);
            qsizetype fitting = 0;
            while (first + fitting < count) {
                const PreparedRow &row = section.rows.at(first + fitting);
                const double rowHeight =
                    row.height + (row.layout != previousLayout
                                      ? section.layouts.at(row.layout).headerHeight
                                      : 0);
                if (height + rowHeight > room)
                    break;
                height += rowHeight;
                previousLayout = row.layout;
                ++fitting;
            }
            const qsizetype left = count - first - fitting;

            if (height > room || (fitting == 0 && count > 0)) {
                if (sheet.hasResults) {
                    newSheet();
                    continue;
                }
                // Taller than a whole sheet: it stands alone.
                fitting = std::min<qsizetype>(count - first, 1);
            } else if (left > 0 && sheet.hasResults && !continued &&
                       (fitting < FewestRowsAtFoot ||
                        (left == 1 && fitting - 1 < FewestRowsAtFoot))) {
                // Too few of its rows at this sheet's foot: the class starts
                // on the next sheet.
                newSheet();
                continue;
            }
            // Never a single row on a continued sheet, where one more can go with it.
            if (count - first - fitting == 1 && fitting >= 2 &&
                (continued || fitting - 1 >= FewestRowsAtFoot))
                --fitting;

            place(sheet, section, first, fitting, continued, label);
            first += fitting;
            if (first < count)
                newSheet();
        } while (first < count);
    }

    void place(SheetBuilder &sheet, const PreparedSection &section, qsizetype first,
               qsizetype count, bool continued, const QString &label)
    {
        double y = sheet.used + em(SectionGapEm);
        for (const QString &line : continued ? section.continuedHeading : section.heading) {
            sheet.texts.append(
                {QRectF(0, y, m_width, lineHeight(HeadingFont)), HeadingFont, false, line});
            y += lineHeight(HeadingFont);
        }
        sheet.content += section.section->key % (continued ? QLatin1Char('+') : QLatin1Char('-'));
        if (!continued && !section.note.isEmpty()) {
            sheet.texts.append(
                {QRectF(0, y, m_width, lineHeight(NoteFont)), NoteFont, false, section.note});
            y += lineHeight(NoteFont);
            sheet.content += section.note % RowEnd;
        }

        int previousLayout = -1;
        for (qsizetype r = first; r < first + count; ++r) {
            const PreparedRow &row = section.rows.at(r);
            const TableLayout &layout = section.layouts.at(row.layout);
            if (row.layout != previousLayout) {
                y = placeHeader(sheet, layout, y);
                previousLayout = row.layout;
            }
            placeCells(sheet, layout, row.cells, RowFont, y);
            y += row.height;
            for (const QString &cell : section.section->rows.at(r))
                sheet.content += cell % CellEnd;
            sheet.content += RowEnd;
        }
        sheet.used = y;
        sheet.classes.append(label);
        sheet.hasResults = true;
    }

    // One line of a table, its column headings or a row: each cell's lines
    // from `y` down, a stacked column's below the one it stands under (an
    // empty cell there takes no line).
    void placeCells(SheetBuilder &sheet, const TableLayout &layout,
                    const QVector<QStringList> &cells, SheetFont font, double y) const
    {
        qsizetype stackLine = 0;
        for (qsizetype i = 0; i < layout.shown.size(); ++i) {
            const bool right = layout.columns.at(layout.shown.at(i)).rightAligned;
            const QStringList &cell = cells.at(i);
            const qsizetype topLine = layout.stacked.at(i) ? stackLine : 0;
            for (qsizetype line = 0; line < cell.size() && !cell.at(line).isEmpty(); ++line)
                sheet.texts.append({QRectF(layout.x.at(i), y + linesHeight(font, topLine + line),
                                           layout.width.at(i), lineHeight(font)),
                                    font, right, cell.at(line)});
            if (layout.stacked.at(i) && !cell.constFirst().isEmpty())
                stackLine += cell.size();
        }
    }

    double placeHeader(SheetBuilder &sheet, const TableLayout &layout, double y)
    {
        placeCells(sheet, layout, layout.headerLines, ColumnHeadingFont, y);
        const double ruleY = y + layout.headerHeight - em(RuleGapEm);
        sheet.rules.append(QLineF(0, ruleY, layout.x.last() + layout.width.last(), ruleY));
        return y + layout.headerHeight;
    }

    // Finishes the sheets made since the last group, each with its band;
    // the sheet numbers count within the group.
    void closeGroup()
    {
        const qsizetype count = m_group.size();
        for (qsizetype i = 0; i < count; ++i) {
            SheetBuilder &built = m_group[i];
            if (built.takeDownNote) {
                const QString note = takeDownNote(count);
                built.texts.append(
                    {QRectF(0, built.used + em(SectionGapEm), m_width, lineHeight(NoteFont)),
                     NoteFont, false, note});
                built.content += note % RowEnd;
            }
            Sheet sheet;
            sheet.info.section = built.section;
            sheet.info.number = int(i + 1);
            sheet.info.count = int(count);
            sheet.info.signature = QCryptographicHash::hash(
                (built.content % QString::number(count)).toUtf8(), QCryptographicHash::Sha1);
            if (m_keep && !m_keep(sheet.info))
                continue;

            double y = 0;
            const auto addLines = [&](SheetFont font, const QStringList &lines) {
                for (const QString &line : lines) {
                    sheet.texts.append(
                        {QRectF(0, y, m_width, lineHeight(font)), font, false, line});
                    y += lineHeight(font);
                }
            };
            addLines(TitleFont, m_titleLines);
            addLines(SubtitleFont, m_subtitleLines);
            const QStringList classes = classLines(built.classes);
            addLines(ClassesFont, classes);
            addLines(InfoFont, m_whenLines);
            if (!m_numberOnItsOwnLine)
                y -= lineHeight(InfoFont);
            sheet.texts.append({QRectF(0, y, m_width, lineHeight(InfoFont)), InfoFont, true,
                                QString::fromLatin1(SheetWords::SheetOf).arg(i + 1).arg(count)});
            y += lineHeight(InfoFont) + em(RuleGapEm);
            sheet.rules.append(QLineF(0, y, m_width, y));
            y += em(BandGapEm);
            Q_ASSERT(qFuzzyCompare(1 + y, 1 + bandHeight(classes.size())));

            for (SheetText text : built.texts) {
                text.box.translate(0, y);
                sheet.texts.append(std::move(text));
            }
            for (const QLineF &rule : built.rules)
                sheet.rules.append(rule.translated(0, y));
            m_sheets.append(std::move(sheet));
        }
        m_group.clear();
    }

    const SheetsRequest &m_request;
    const SheetFilter &m_keep;
    const double m_rowPt;
    const double m_width;
    const double m_height;
    PointDevice m_device;
    QVector<QFont> m_fonts;
    QVector<QFontMetricsF> m_metrics;
    mutable QHash<QString, double> m_rowAdvances;

    QStringList m_titleLines;
    QStringList m_subtitleLines;
    QStringList m_whenLines;
    bool m_numberOnItsOwnLine = false;

    QVector<SheetBuilder> m_group;
    int m_section = -1;
    QVector<Sheet> m_sheets;
};

} // namespace

QVector<SheetInfo> SheetsDocument::sheetInfos() const
{
    QVector<SheetInfo> infos;
    infos.reserve(sheets.size());
    for (const Sheet &sheet : sheets)
        infos.append(sheet.info);
    return infos;
}

SheetsDocument layOutSheets(const SheetsRequest &request, const SheetFilter &keep)
{
    return Layout(request, keep).build();
}
