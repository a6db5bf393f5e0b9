#pragma once

// What one successful report run read, for everything that shows results
// besides the printer (the screens): taken whether the page was printed,
// unchanged, held back or had no printer.

#include "resultsections.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

struct ResultsSnapshot
{
    QString title;
    QString subtitle;
    QVector<ResultSection> sections;
    QByteArray reportFile; // the report file as written
    QDateTime readAt;
};
