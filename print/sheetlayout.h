#pragma once

// Lays the results out as printed sheets for a printer's paper.
//
// The results page is written for screens and other tools and stays as it
// is; what goes to paper is laid out here, from the same sections, once the
// printable area is known. Every sheet says what it is: the competition, the
// classes it holds, the column headings, when it was printed and which sheet
// of how many it is. Texts are measured with the metrics of the very fonts
// the painter draws with, so a cell that does not fit wraps inside its row
// (the row grows) and the sheet count is exact before anything is painted.
// A row never splits between sheets.
//
// The result is a list of positioned lines of text and rules per sheet, in
// points from the top left of the printable area: painting (sheetpainter.h)
// only draws them, on paper or on screen alike.

#include "resultsections.h"

#include <QByteArray>
#include <QDateTime>
#include <QFont>
#include <QLineF>
#include <QRectF>
#include <QSizeF>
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
    // The printable area of the paper, in points.
    QSizeF area;
    // With sectionPerSheet: how many sheets of each section the board holds
    // now. A section that needs fewer says on its last sheet which to take
    // down.
    QVector<int> sheetsOnBoard;
};

// One sheet as laid out: which section it belongs to, its number within its
// numbering (the section's, or the print's), and what it shows. Two sheets
// with the same signature look the same apart from the time of printing.
struct SheetInfo
{
    int section = -1; // index into the request's sections; -1: a sheet without results
    int number = 1;
    int count = 1; // sheets in its numbering
    QByteArray signature;
};

// One line of text, in one of the document's fonts.
struct SheetText
{
    QRectF box; // points; the text starts at its left edge, or ends at its right one
    int font = 0;
    bool rightAligned = false;
    QString text;
};

struct Sheet
{
    SheetInfo info;
    QVector<SheetText> texts;
    QVector<QLineF> rules; // thin lines under the band and the column headings
};

struct SheetsDocument
{
    // The paper cannot hold the sheet's band and one row: nothing is laid out.
    bool paperTooSmall = false;
    QVector<QFont> fonts; // SheetText::font indexes these
    double ruleWidth = 0; // points
    QVector<Sheet> sheets;

    QVector<SheetInfo> sheetInfos() const;
};

// `keep`, when given, is asked for every sheet laid out; sheets it refuses
// are left out of the document (the board already has them).
using SheetFilter = std::function<bool(const SheetInfo &)>;
SheetsDocument layOutSheets(const SheetsRequest &request, const SheetFilter &keep = {});
