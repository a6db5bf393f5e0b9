/*
 * Turns a laid-out SheetsDocument into paint. paintSheets puts the sheets onto a paged device, one
 * a page; sheetsPdf does the same through a PDF writer over an in-memory buffer; sheetImage draws
 * a single sheet onto a white picture of the whole paper. All three go through paintSheet with a
 * scale of device dots per point, so the layout's coordinates stay in points throughout.
 */
#include "sheetpainter.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

namespace {

constexpr double PointsPerInch = 72;
constexpr double MetresPerInch = 0.0254;

// Draws one sheet; the painter's origin is the printable area's top left,
// and `scale` device dots make one point of the layout.
void paintSheet(QPainter &painter, const SheetsDocument &document, const Sheet &sheet, double scale)
{
    // Fonts resolve at the device's own resolution, so their sizes stay in
    // points while the boxes are scaled here.
    QVector<QFontMetricsF> metrics;
    for (const QFont &font : document.fonts)
        metrics.append(QFontMetricsF(font, painter.device()));
    // The rule width is in points, so it is scaled too: 0.5 pt at 300 dpi is 0.5 × 300 / 72 ≈ 2.08
    // dots.
    painter.setPen(QPen(Qt::black, document.ruleWidth * scale));
    for (const QLineF &rule : sheet.rules)
        painter.drawLine(QLineF(rule.p1() * scale, rule.p2() * scale));

    // -1 matches no font index, so the first text always sets its font; after that, the font is
    // set again only when it changes.
    int currentFont = -1;
    for (const SheetText &text : sheet.texts) {
        if (text.font != currentFont) {
            currentFont = text.font;
            painter.setFont(document.fonts.at(currentFont));
        }
        double x = text.box.left() * scale;
        if (text.rightAligned)
            x = text.box.right() * scale - metrics.at(currentFont).horizontalAdvance(text.text);
        // A box's top is the top of its line, while drawText places the baseline, hence the added
        // ascent.
        painter.drawText(QPointF(x, text.box.top() * scale + metrics.at(currentFont).ascent()),
                         text.text);
    }
}

double dotsPerPoint(const QPaintDevice *device)
{
    // At 72 dpi this gives one dot per point; at 300 dpi, about 4.17.
    return device->logicalDpiY() / PointsPerInch;
}

} // namespace

bool paintSheets(const SheetsDocument &document, QPagedPaintDevice *device)
{
    QPainter painter;
    if (!painter.begin(device))
        return false;
    const double scale = dotsPerPoint(device);
    for (qsizetype i = 0; i < document.sheets.size(); ++i) {
        // A new page comes before every sheet but the first; if the device refuses it, painting
        // stops with false.
        if (i > 0 && !device->newPage())
            return false;
        paintSheet(painter, document, document.sheets.at(i), scale);
    }
    return painter.end();
}

QByteArray sheetsPdf(const SheetsDocument &document, const QPageLayout &layout,
                     const QString &title)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(title);
        writer.setCreator(title);
        if (!writer.setPageLayout(layout) || !paintSheets(document, &writer))
            return {};
    }
    return buffer.data();
}

QImage sheetImage(const SheetsDocument &document, qsizetype sheet, const QPageLayout &layout,
                  double dotsPerInch)
{
    const double scale = dotsPerInch / PointsPerInch;
    // Whole paper, not just the printable area: an A4 page of 595 × 842 pt at 150 dpi gives about
    // 1240 × 1754 pixels.
    const QSizeF paper = layout.fullRect(QPageLayout::Point).size() * scale;
    QImage image(paper.toSize(), QImage::Format_RGB32);
    // 150 dpi gives 150 / 0.0254 ≈ 5906 dots per metre, so dotsPerPoint(&image) below yields the
    // same scale.
    const int dotsPerMetre = qRound(dotsPerInch / MetresPerInch);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    image.fill(Qt::white);
    // An index outside the document yields blank paper.
    if (sheet < 0 || sheet >= document.sheets.size())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Layout points start at the printable area's top left, so the origin moves there first.
    painter.translate(layout.paintRect(QPageLayout::Point).topLeft() * scale);
    paintSheet(painter, document, document.sheets.at(sheet), dotsPerPoint(&image));
    return image;
}
