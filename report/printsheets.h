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

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

#include <functional>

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

// One sheet as laid out: which section it belongs to, its number within its
// numbering (the section's, or the print's), and what it shows. Two sheets
// with the same signature look the same apart from the time of printing.
struct SheetInfo
{
    int section = -1; // index into the request's sections; -1: a sheet without results
    int number = 1;
    int count = 1;
    QByteArray signature;
};

struct SheetsDocument
{
    QString html; // pure ASCII
    int sheetCount = 0;
    QVector<SheetInfo> sheets; // those in html, in order
};

// `keep`, when given, is asked for every sheet laid out; sheets it refuses
// are left out of the document (the board already has them).
using SheetFilter = std::function<bool(const SheetInfo &)>;
SheetsDocument layOutSheets(const SheetsRequest &request, const SheetFilter &keep = {});
