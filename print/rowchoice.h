#pragma once

// Which rows of the results go to paper: all of them by default; with the
// window's choices, only the runners who have come back, or only the first
// places of each class. A class keeps its count of runners still out, so its
// sheet can say how many are missing from it.

#include "resultsections.h"

#include <QVector>

struct RowChoice
{
    bool finishedOnly = false;
    int topPlaces = 0; // 0: every place

    bool operator==(const RowChoice &other) const
    {
        return finishedOnly == other.finishedOnly && topPlaces == other.topPlaces;
    }
};

QVector<ResultSection> chooseRows(const QVector<ResultSection> &sections, const RowChoice &choice);
