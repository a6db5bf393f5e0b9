#include "printerchoice.h"

#include "printsystem.h"

#include <QComboBox>
#include <QPointer>

#include <algorithm>

namespace {

// How long the window waits for the first list of printers before it shows.
constexpr int FirstListMs = 3000;

QString unavailableEntry(const QString &printer)
{
    return PrinterChoice::tr("%1 (not available)").arg(printer);
}

} // namespace

PrinterChoice::PrinterChoice(QComboBox *box, PrintSystem *printSystem)
    : m_box(box), m_printSystem(printSystem)
{}

void PrinterChoice::fill(const QString &stored)
{
    const PrinterList printers = m_printSystem->waitForPrinters(FirstListMs);
    if (!printers.answered) {
        // Nothing known yet: keep the printer chosen last time, as it is;
        // the next list says whether it is there.
        if (!stored.isEmpty())
            m_box->addItem(stored, stored);
        emit noticeChanged(tr("The print system did not list its printers (%1); asking again.")
                               .arg(printers.failure));
        return;
    }
    // A first start, with no printer chosen yet, takes the first one listed.
    const QString first = stored.isEmpty() ? printers.names.value(0) : stored;
    if (!first.isEmpty())
        m_box->addItem(first, first);
    show(printers.names);
}

QString PrinterChoice::chosen() const
{
    return m_box->currentData().toString();
}

void PrinterChoice::refresh()
{
    show(m_printers);
}

void PrinterChoice::poll()
{
    if (m_polling)
        return;
    m_polling = true;
    const QPointer<PrinterChoice> self(this);
    m_printSystem->listPrinters([self](const PrinterList &printers) {
        if (!self)
            return;
        self->m_polling = false;
        if (printers.answered)
            self->show(printers.names);
    });
}

void PrinterChoice::show(const QStringList &names)
{
    const QString chosenName = chosen();
    const bool missing = !chosenName.isEmpty() && !names.contains(chosenName);
    QStringList entries = names;
    if (missing)
        entries.append(chosenName);

    QStringList shown;
    for (int i = 0; i < m_box->count(); ++i)
        shown.append(m_box->itemData(i).toString());
    const bool wasMissing = m_box->currentText() != chosenName;
    if (shown != entries || wasMissing != missing) {
        // Rebuilt in place, the choice kept: the choice itself never changes here.
        const QSignalBlocker blocker(m_box);
        m_box->clear();
        for (const QString &name : names)
            m_box->addItem(name, name);
        if (missing)
            m_box->addItem(unavailableEntry(chosenName), chosenName);
        m_box->setCurrentIndex(std::max(0, int(entries.indexOf(chosenName))));
    }
    m_printers = names;
    emit noticeChanged(
        missing ? tr("Printer %1 is not available: connect it, or choose another printer.")
                      .arg(chosenName)
                : QString());
}
