#pragma once

// Paints laid-out sheets (sheetlayout.h): one sheet a page onto a printer or
// a PDF writer, or a single sheet onto any painter, as the preview does. The
// same code draws paper and screen, so the preview shows what prints.

#include "sheetlayout.h"

#include <QByteArray>
#include <QImage>
#include <QPageLayout>

class QPagedPaintDevice;
class QPainter;

// Paints every sheet of `document`, one a page, onto `device`, whose page
// layout has been set; false when painting could not start.
bool paintSheets(const SheetsDocument &document, QPagedPaintDevice *device);

// The sheets as a PDF on the paper of `layout`; empty when it failed.
QByteArray sheetsPdf(const SheetsDocument &document, const QPageLayout &layout,
                     const QString &title);

// One sheet as a picture of the whole paper at `dotsPerInch`, white where it
// is not printed on.
QImage sheetImage(const SheetsDocument &document, qsizetype sheet, const QPageLayout &layout,
                  double dotsPerInch);
