#pragma once

// Lays the results out as printed sheets, for the print stage.
//
// The results page is written for screens and other tools and stays as it
// is; what goes to paper is this document, made from the same sections once
// the printer's paper is known. Every sheet says what it is: the
// competition, the class, the column headings, when it was printed, and
// which sheet of how many it is. Rows have one fixed height and never wrap
// (a long text is cut with an ellipsis inside its column), so the sheets are
// counted here, exactly, rather than left to the page break of the renderer:
// no row is cut in two and no column leaves the paper.

#include "resultsections.h"

#include <QDateTime>
#include <QString>
#include <QVector>

struct SheetsRequest
{
    QString title;
    QString subtitle; // shown on wide sheets only, as on the results page
    bool narrow = false;
    QVector<ResultSection> sections;
    // Each section starts a sheet of its own, numbered within the section,
    // so its sheets replace the old ones on the board; otherwise sections
    // follow each other and the sheets are numbered through the print.
    bool sectionPerSheet = false;
    QDateTime printedAt;
    // The printable area of the paper, in millimetres.
    double widthMm = 0;
    double heightMm = 0;
};

struct SheetsDocument
{
    QString html; // pure ASCII
    int sheetCount = 0;
};

SheetsDocument layOutSheets(const SheetsRequest &request);
