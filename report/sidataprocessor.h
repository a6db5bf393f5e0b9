#pragma once

// Builds the provisional results page from the lines of a splits export.
//
// The page is an HTML 4.01 document held as a list of lines. Consecutive
// competitors with the same section key (usually the class) form one section:
// a heading and a table. Score events get their own columns. The narrow
// variant is meant for a narrow splits printer (larger font, fewer score
// columns, long names cut); the wide one is for A4 and adds page headings.
// A line too short to hold every field the page shows (a blank or cut-off
// line) is skipped as if it were not there.
//
// Every text that comes from the competition files is escaped on its way
// into the markup, and everything above U+007E becomes a numeric character
// reference, so the page is pure ASCII whatever encoding its reader assumes.

#include "resultsections.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

class CSiDataProcessor : public QObject
{
public:
    CSiDataProcessor(QObject *parent, const QStringList &lines, const QString &title,
                     const QString &subtitle);
    ~CSiDataProcessor() override;

    // Each builds the whole document; call one of them once per object.
    const QStringList &MakeNarrowReport();
    const QStringList &MakeWideReport();

    // What the last Make...Report showed, section by section, and the lines
    // it skipped because they were too short to show.
    const QVector<ResultSection> &sections() const { return m_sections; }
    const QVector<SkippedLine> &skippedLines() const { return m_skippedLines; }

private:
    // Document parts, in the order they appear.
    void MakeHead();
    void MakeHeadings();
    void MakeResults();
    void EndTable();

    // One section table: its header row and one row per competitor.
    void MakeTableHeader(bool score);
    void MakeTableRow(QStringList &fields, bool score);
    void SetStatusCells(QStringList &fields);
    static RunnerStatus runnerStatus(const QStringList &fields);
    void SplitName(QStringList &fields);

    // The columns of the layout chosen by the score flag and m_narrow, appended
    // to an empty list: source fields and cell attributes one per column,
    // header texts one per column after the place column.
    void GetColumnFields(QVector<int> &fields, bool score) const;
    void GetColumnAttributes(QStringList &attributes, bool score) const;
    void GetColumnHeaders(QStringList &headers, bool score) const;

    QStringList m_lines;
    QString m_title;
    QString m_subtitle;
    QStringList m_htmlLines;
    bool m_narrow = false;
    QVector<ResultSection> m_sections;
    QVector<SkippedLine> m_skippedLines;
};
