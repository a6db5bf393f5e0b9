#pragma once

// The printer combo box, kept in step with the print system: each poll()
// asks for the list without blocking the window, so printers added or
// removed show up; the printer chosen stays chosen even while the print
// system does not list it, marked "(not available)" and said in a notice,
// never swapped silently for another.

#include <QObject>
#include <QString>
#include <QStringList>

class PrintSystem;
class QComboBox;

class PrinterChoice : public QObject
{
    Q_OBJECT

public:
    PrinterChoice(QComboBox *box, PrintSystem *printSystem);

    // The first list, waited for a moment so the window opens with it;
    // `stored` is the printer chosen last time (empty: the first listed).
    void fill(const QString &stored);
    // The chosen printer's own name, whatever the entry shows.
    QString chosen() const;
    // Drops a "(not available)" entry that is no longer chosen.
    void refresh();
    // Asks the print system for its printers again; one question at a time.
    void poll();

signals:
    // What the user should know about the printer list; empty when nothing.
    void noticeChanged(const QString &text);

private:
    void show(const QStringList &names);

    QComboBox *m_box;
    PrintSystem *m_printSystem;
    // The print system's printers as last listed.
    QStringList m_printers;
    bool m_polling = false;
};
