/*
 * A dialog that pages through the sheets of a SheetsPreview one at a time, painting each with
 * sheetImage() into a label inside a scroll area. showSheets() copies the preview, puts a failure
 * reason or the no-sheets text in the label, then shows the first sheet and brings the dialog
 * forward. showPrevious() and showNext() step m_current by one through showSheet(), which clamps
 * the index and sets the buttons and the position text. With zero sheets, the label keeps its text
 * and both buttons are disabled.
 */
#include "sheetpreview.h"

#include "sheetpainter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

namespace PreviewText {
// Source texts for the dialog, passed through tr() where they are used.
constexpr char Title[] = "Preview of the next print";
constexpr char Position[] = "Sheet %1 of %2";
constexpr char NoSheets[] = "The next print makes no sheets: the board has them all.";
constexpr char Failed[] = "No sheets can be shown: %1";
constexpr char Previous[] = "Previous";
constexpr char Next[] = "Next";
} // namespace PreviewText

// The sheet is drawn this tall on screen at most, and never above this
// resolution, so a roll and an A4 sheet both fit a laptop's screen.
constexpr double MostHeightPx = 760;
// Upper bound on the drawing resolution, whatever the paper's height.
constexpr double MostDotsPerInch = 110;
constexpr double PointsPerInch = 72;

} // namespace

SheetPreview::SheetPreview(QWidget *parent)
    : QDialog(parent), m_page(new QLabel), m_position(new QLabel),
      m_previous(new QPushButton(tr(PreviewText::Previous))),
      m_next(new QPushButton(tr(PreviewText::Next)))
{
    setWindowTitle(tr(PreviewText::Title));
    m_page->setObjectName(QStringLiteral("previewPage"));
    m_page->setAlignment(Qt::AlignCenter);
    m_position->setObjectName(QStringLiteral("previewPosition"));
    m_previous->setObjectName(QStringLiteral("previewPrevious"));
    m_next->setObjectName(QStringLiteral("previewNext"));

    auto *scroll = new QScrollArea;
    scroll->setWidget(m_page);
    scroll->setWidgetResizable(true);
    scroll->setBackgroundRole(QPalette::Dark);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_previous);
    buttons->addWidget(m_position, 1, Qt::AlignCenter);
    buttons->addWidget(m_next);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addLayout(buttons);

    connect(m_previous, &QPushButton::clicked, this, &SheetPreview::showPrevious);
    connect(m_next, &QPushButton::clicked, this, &SheetPreview::showNext);
}

void SheetPreview::showSheets(const SheetsPreview &sheets)
{
    m_sheets = sheets;
    // A failure is tested first, so its reason wins over the no-sheets text.
    if (sheets.failure != PrintFailure::None) {
        // An empty pixmap, then a text, replace whatever sheet was shown before.
        m_page->setPixmap(QPixmap());
        m_page->setText(tr(PreviewText::Failed).arg(sheets.reason));
    } else if (sheets.document.sheets.isEmpty()) {
        m_page->setPixmap(QPixmap());
        m_page->setText(tr(PreviewText::NoSheets));
    }
    // Index 0 is used even with no sheets; showSheet() then only disables both buttons and clears
    // the position.
    showSheet(0);
    show();
    raise();
    activateWindow();
}

void SheetPreview::showPrevious()
{
    showSheet(m_current - 1);
}

void SheetPreview::showNext()
{
    showSheet(m_current + 1);
}

void SheetPreview::showSheet(qsizetype index)
{
    const qsizetype count = sheetCount();
    // With count 0 the upper bound is max(-1, 0) = 0, which keeps std::clamp's low bound from
    // exceeding its high bound, and m_current becomes 0.
    m_current = std::clamp<qsizetype>(index, 0, std::max<qsizetype>(count - 1, 0));
    m_previous->setEnabled(m_current > 0);
    // Next is enabled only while another sheet follows; for example, the third of three sheets
    // (index 2) disables it.
    m_next->setEnabled(m_current + 1 < count);
    // The position is shown one-based: index 0 of 4 reads as sheet 1 of 4.
    m_position->setText(count > 0 ? tr(PreviewText::Position).arg(m_current + 1).arg(count)
                                  : QString());
    if (count == 0)
        return;
    const double paperHeightPt = m_sheets.paper.fullRect(QPageLayout::Point).height();
    // The resolution is the smaller of 110 dpi and 760 px spread over the paper height in inches.
    // An A4 sheet of about 842 pt gives 760 × 72 / 842 ≈ 65 dpi, so it is drawn about 760 px tall,
    // while a short 300 pt slip would reach 182 and is held at 110. The max with 1 pt keeps a zero
    // height from dividing by zero.
    const double dotsPerInch =
        std::min(MostDotsPerInch, MostHeightPx * PointsPerInch / std::max(paperHeightPt, 1.0));
    m_page->setPixmap(
        QPixmap::fromImage(sheetImage(m_sheets.document, m_current, m_sheets.paper, dotsPerInch)));
}
