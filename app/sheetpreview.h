#pragma once

// The sheets the next print would make, painted by the code that prints
// them, one sheet at a time, with buttons to page through them.

#include "pageprinter.h"

#include <QDialog>

class QLabel;
class QPushButton;

class SheetPreview : public QDialog
{
    Q_OBJECT

public:
    explicit SheetPreview(QWidget *parent = nullptr);

    // Shows `sheets` from the first, or why there are none.
    void showSheets(const SheetsPreview &sheets);

    qsizetype sheetCount() const { return m_sheets.document.sheets.size(); }

private slots:
    void showPrevious();
    void showNext();

private:
    void showSheet(qsizetype index);

    SheetsPreview m_sheets;
    qsizetype m_current = 0;
    QLabel *m_page;
    QLabel *m_position;
    QPushButton *m_previous;
    QPushButton *m_next;
};
