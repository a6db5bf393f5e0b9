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
    QVector<ResultColumn> columns;
    QVector<QStringList> rows;      // one text per column
    QVector<RunnerStatus> statuses; // one per row
};

// A splits line the page could not show.
struct SkippedLine
{
    int lineNumber = 0; // 1-based, counting the export's own header line
    int fieldCount = 0; // fields found before the line (or a NUL in it) ended
};
