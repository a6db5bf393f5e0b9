#pragma once

// The results page as data, section by section, for whatever lays it out
// again (the print stage's sheets): the same texts the page shows, cell by
// cell, before escaping.

#include <QString>
#include <QStringList>
#include <QVector>

struct ResultColumn
{
    QString header; // empty for the place column
    bool rightAligned = false;
    int field = -1; // the splits field that fills it (SplitsField); -1: not known
};

// What a row's runner has come to, from the export's status and time.
enum class RunnerStatus
{
    Finished, // a valid result with a time
    StillOut, // a valid status and no time yet: still in the forest
    Mispunch,
    DidNotFinish,
    DidNotStart,
    Other, // a status the page shows as it stands
};

struct ResultSection
{
    QString key; // the section heading, usually the class
    // The columns of the section's first row, which the page's table heads.
    QVector<ResultColumn> columns;
    QVector<QStringList> rows;      // one text per column of its own
    QVector<RunnerStatus> statuses; // one per row
    // Each row's own columns: a score runner in a normal class has other
    // cells than the first row. Empty: every row has `columns`.
    QVector<QVector<ResultColumn>> rowColumns;

    const QVector<ResultColumn> &columnsOf(qsizetype row) const
    {
        return row < rowColumns.size() ? rowColumns.at(row) : columns;
    }
    // Runners with a valid status and no time yet, whether or not their
    // rows are shown.
    int stillOut = 0;
};

// A splits line the page could not show.
struct SkippedLine
{
    int lineNumber = 0; // 1-based, counting the export's own header line
    int fieldCount = 0; // fields found before the line (or a NUL in it) ended
};
