/*
 * Filters the rows of each result section, keeping a row only if it passes both the finished-only
 * test and the top-places test, and rebuilds rows, statuses and per-row columns in step.
 */
#include "rowchoice.h"

#include "reportmarkup.h"

namespace {

bool shown(const ResultSection &section, qsizetype row, const RowChoice &choice)
{
    // Runners still in the forest and those who never started have nothing
    // to show yet.
    const RunnerStatus status = section.statuses.value(row, RunnerStatus::Finished);
    if (choice.finishedOnly &&
        (status == RunnerStatus::StillOut || status == RunnerStatus::DidNotStart))
        return false;
    if (choice.topPlaces <= 0)
        return true;
    const QVector<ResultColumn> &columns = section.columnsOf(row);
    // If several columns are places the last one wins; if none is, column 0 is read.
    qsizetype placeColumn = 0;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        if (columns.at(c).field == SplitsField::Place)
            placeColumn = c;
    }
    bool isNumber = false;
    // A missing cell, an empty place or "=3" fails toInt and hides the row; with topPlaces 3, " 2
    // " is kept and "4" is not.
    const int place = section.rows.at(row).value(placeColumn).trimmed().toInt(&isNumber);
    return isNumber && place >= 1 && place <= choice.topPlaces;
}

} // namespace

QVector<ResultSection> chooseRows(const QVector<ResultSection> &sections, const RowChoice &choice)
{
    if (!choice.finishedOnly && choice.topPlaces <= 0)
        return sections;
    QVector<ResultSection> chosen;
    chosen.reserve(sections.size());
    for (const ResultSection &section : sections) {
        ResultSection kept = section;
        kept.rows.clear();
        kept.statuses.clear();
        kept.rowColumns.clear();
        for (qsizetype row = 0; row < section.rows.size(); ++row) {
            if (!shown(section, row, choice))
                continue;
            kept.rows.append(section.rows.at(row));
            if (row < section.statuses.size())
                kept.statuses.append(section.statuses.at(row));
            kept.rowColumns.append(section.columnsOf(row));
        }
        chosen.append(kept);
    }
    return chosen;
}
