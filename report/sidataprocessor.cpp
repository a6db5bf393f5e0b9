#include "sidataprocessor.h"

#include "htmlescape.h"
#include "reportmarkup.h"

#include <cstddef>

namespace {

// A layout as the lists the table builders read. Each is made once and
// handed out as a shared copy, so building a row allocates no column list.
struct LayoutLists
{
    QVector<int> fields;
    QStringList attributes;
    QStringList headers;                // one per column after the first
    QVector<ResultColumn> shownColumns; // the columns a row shows, as sections carry them

    template<std::size_t N> explicit LayoutLists(const ReportLayout::Column (&layout)[N])
    {
        for (const ReportLayout::Column &column : layout) {
            fields.append(column.field);
            attributes.append(column.attribute);
            if (&column != layout)
                headers.append(column.header);
            if (column.field != SplitsField::LastName)
                shownColumns.append(
                    {column.header, column.attribute == ReportLayout::Right, column.field});
        }
    }
};

// Score events have their own columns; the narrow page drops the score
// details it has no room for.
const LayoutLists &chosenLayout(bool score, bool narrow)
{
    static const LayoutLists normal(ReportLayout::Normal);
    static const LayoutLists narrowScore(ReportLayout::NarrowScore);
    static const LayoutLists wideScore(ReportLayout::WideScore);
    if (!score)
        return normal;
    return narrow ? narrowScore : wideScore;
}

// Cuts by code points, so a cut never splits a character, and before
// escaping, so what the reader sees is what is counted.
QString cutNameCell(const QString &cell)
{
    constexpr qsizetype Kept = ReportMarkup::NameCellLimit - ReportMarkup::NameCut.size();
    qsizetype codePoints = 0;
    qsizetype keptUnits = cell.size();
    for (qsizetype i = 0; i < cell.size(); ++i) {
        if (cell.at(i).isLowSurrogate() && i > 0 && cell.at(i - 1).isHighSurrogate())
            continue;
        if (codePoints == Kept)
            keptUnits = i;
        ++codePoints;
    }
    if (codePoints <= ReportMarkup::NameCellLimit)
        return cell;
    return cell.left(keptUnits) % ReportMarkup::NameCut;
}

// The fields of one competitor's line that the page shows, at their
// positions, with every double quote removed; an empty list when the line
// is too short to show, with `count` set to the fields it has. An export
// line has many more fields (the splits); those the page never reads stay
// empty rather than costing a string each.
QStringList shownFields(QStringView line, int *count)
{
    static constexpr int Shown[] = {
        SplitsField::LastName, SplitsField::FirstName,  SplitsField::Time,
        SplitsField::Status,   SplitsField::Club,       SplitsField::SectionKey,
        SplitsField::Score,    SplitsField::GrossScore, SplitsField::Penalty,
        SplitsField::Class,    SplitsField::EventKind,  SplitsField::Place,
    };
    QStringView parts[SplitsField::MinimumCount];
    *count = 0;
    for (QStringView part : line.tokenize(SplitsValue::Separator)) {
        parts[*count] = part;
        if (++*count == SplitsField::MinimumCount)
            break;
    }
    if (*count < SplitsField::MinimumCount)
        return {};

    QStringList fields(SplitsField::MinimumCount);
    for (int field : Shown) {
        // Quotes never hold a separator back, so removing them per field
        // gives what removing them from the whole line would.
        QString text = parts[field].toString();
        text.remove(SplitsValue::Quote);
        fields[field] = text;
    }
    return fields;
}
} // namespace

CSiDataProcessor::CSiDataProcessor(QObject *parent, const QStringList &lines, const QString &title,
                                   const QString &subtitle)
    : QObject(parent), m_lines(lines), m_title(title), m_subtitle(subtitle)
{}

CSiDataProcessor::~CSiDataProcessor() = default;

const QStringList &CSiDataProcessor::MakeNarrowReport()
{
    m_narrow = true;
    MakeHead();
    MakeResults();
    for (const QLatin1String &line : ReportMarkup::DocumentEnd)
        m_htmlLines.append(line);
    return m_htmlLines;
}

const QStringList &CSiDataProcessor::MakeWideReport()
{
    m_narrow = false;
    MakeHead();
    MakeHeadings();
    MakeResults();
    for (const QLatin1String &line : ReportMarkup::DocumentEnd)
        m_htmlLines.append(line);
    return m_htmlLines;
}

void CSiDataProcessor::MakeHead()
{
    using namespace ReportMarkup;
    for (const QLatin1String &line : HeadStart)
        m_htmlLines.append(line);
    m_htmlLines.append(TitleOpen % escapeForHtml(m_title) % TitleClose);
    for (const QLatin1String &line : StyleSheet)
        m_htmlLines.append(line);
    m_htmlLines.append(BodyRuleStart % (m_narrow ? NarrowFontSize : WideFontSize) % BodyRuleEnd);
    for (const QLatin1String &line : HeadEnd)
        m_htmlLines.append(line);
}

void CSiDataProcessor::MakeHeadings()
{
    using namespace ReportMarkup;
    m_htmlLines.append(TitleHeadingOpen % escapeForHtml(m_title) % TitleHeadingClose);
    m_htmlLines.append(SubtitleHeadingOpen % escapeForHtml(m_subtitle) % SubtitleHeadingClose);
    m_htmlLines.append(ProvisionalHeading);
}

void CSiDataProcessor::MakeResults()
{
    // Line 0 is the export's own header line. A section runs while
    // consecutive competitors share the section key; lines are not regrouped.
    bool inSection = false;
    QString sectionKey;
    for (qsizetype i = 1; i < m_lines.size(); ++i) {
        int fieldCount = 0;
        QStringList fields = shownFields(m_lines.at(i), &fieldCount);
        // A blank or cut-off line has nothing to show; it neither starts nor
        // ends a section.
        if (fields.isEmpty()) {
            m_skippedLines.append({int(i + 1), fieldCount});
            continue;
        }

        const bool score = fields.at(SplitsField::EventKind) == SplitsValue::ScoreEvent;
        if (!inSection || fields.at(SplitsField::SectionKey) != sectionKey) {
            if (inSection)
                EndTable();
            sectionKey = fields.at(SplitsField::SectionKey);
            m_htmlLines.append(ReportMarkup::SectionHeadingOpen % escapeForHtml(sectionKey) %
                               ReportMarkup::SectionHeadingClose);
            m_sections.append(ResultSection());
            m_sections.last().key = sectionKey;
            MakeTableHeader(score);
            inSection = true;
        }

        if (fields.at(SplitsField::Club) == SplitsValue::NoClub)
            fields[SplitsField::Club].clear();
        SplitName(fields);
        MakeTableRow(fields, score);
    }
    if (inSection)
        EndTable();
}

void CSiDataProcessor::EndTable()
{
    m_htmlLines.append(ReportMarkup::TableClose);
}

void CSiDataProcessor::MakeTableHeader(bool score)
{
    using namespace ReportMarkup;
    QVector<int> columnFields;
    QStringList headers;
    GetColumnFields(columnFields, score);
    GetColumnHeaders(headers, score);

    m_htmlLines.append(TableOpen);
    QString cells;
    for (qsizetype i = 0; i < headers.size(); ++i) {
        if (columnFields.at(i + 1) == SplitsField::LastName)
            continue;
        cells += HeaderCellOpen % headers.at(i) % HeaderCellClose;
    }
    m_sections.last().columns = chosenLayout(score, m_narrow).shownColumns;
    cells += RowClose;
    m_htmlLines.append(cells);
}

void CSiDataProcessor::MakeTableRow(QStringList &fields, bool score)
{
    using namespace ReportMarkup;
    QVector<int> columnFields;
    QStringList attributes;
    GetColumnFields(columnFields, score);
    GetColumnAttributes(attributes, score);

    static const QString rowOpen = RowOpen;
    static const QString rowClose = RowClose;
    m_htmlLines.append(rowOpen);
    const RunnerStatus status = runnerStatus(fields);
    SetStatusCells(fields);
    QString cells;
    QStringList shown;
    shown.reserve(columnFields.size());
    for (qsizetype column = 0; column < columnFields.size(); ++column) {
        const int field = columnFields.at(column);
        if (field == SplitsField::LastName)
            continue;
        QString text = fields.at(field);
        if (field == SplitsField::FirstName) {
            text += QLatin1Char(' ') % fields.at(SplitsField::LastName);
            if (m_narrow)
                text = cutNameCell(text);
        }
        cells += DataCellOpen % attributes.at(column) % DataCellOpenEnd;
        appendEscapedHtml(cells, text);
        cells += DataCellClose;
        shown.append(text);
    }
    ResultSection &section = m_sections.last();
    section.rows.append(shown);
    section.statuses.append(status);
    section.rowColumns.append(chosenLayout(score, m_narrow).shownColumns);
    section.stillOut += status == RunnerStatus::StillOut;
    m_htmlLines.append(cells);
    m_htmlLines.append(rowClose);
}

RunnerStatus CSiDataProcessor::runnerStatus(const QStringList &fields)
{
    const QString &status = fields.at(SplitsField::Status);
    if (status == SplitsValue::StatusValid)
        return fields.at(SplitsField::Time).trimmed().isEmpty() ? RunnerStatus::StillOut
                                                                : RunnerStatus::Finished;
    if (status == SplitsValue::StatusMispunch)
        return RunnerStatus::Mispunch;
    if (status == SplitsValue::StatusDidNotFinish)
        return RunnerStatus::DidNotFinish;
    if (status == SplitsValue::StatusDidNotStart)
        return RunnerStatus::DidNotStart;
    return RunnerStatus::Other;
}

void CSiDataProcessor::SetStatusCells(QStringList &fields)
{
    const QString &status = fields.at(SplitsField::Status);
    if (status == SplitsValue::StatusValid)
        return;
    fields[SplitsField::Place] = ReportMarkup::NoPlace;
    fields[SplitsField::Score] = ReportMarkup::NoScore;
    if (status == SplitsValue::StatusMispunch)
        fields[SplitsField::Time] = ReportMarkup::Mispunch;
    else if (status == SplitsValue::StatusDidNotFinish)
        fields[SplitsField::Time] = ReportMarkup::DidNotFinish;
    else if (status == SplitsValue::StatusDidNotStart)
        fields[SplitsField::Time] = ReportMarkup::DidNotStart;
}

void CSiDataProcessor::SplitName(QStringList &fields)
{
    // The export splits names in its own way; the last word becomes the last
    // name so that the name cell reads naturally.
    const QString joined =
        fields.at(SplitsField::FirstName) % QLatin1Char(' ') % fields.at(SplitsField::LastName);
    const QString name = joined.trimmed();
    const qsizetype lastBlank = name.lastIndexOf(QLatin1Char(' '));
    if (lastBlank < 0)
        return;
    fields[SplitsField::LastName] = name.mid(lastBlank + 1);
    fields[SplitsField::FirstName] = name.left(lastBlank);
}

void CSiDataProcessor::GetColumnFields(QVector<int> &fields, bool score) const
{
    fields = chosenLayout(score, m_narrow).fields;
}

void CSiDataProcessor::GetColumnAttributes(QStringList &attributes, bool score) const
{
    attributes = chosenLayout(score, m_narrow).attributes;
}

void CSiDataProcessor::GetColumnHeaders(QStringList &headers, bool score) const
{
    // The place column's header is the empty cell that opens the table.
    headers = chosenLayout(score, m_narrow).headers;
}
