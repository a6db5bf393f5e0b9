#pragma once

// One report run and everything after it: the run, the change check and the
// print.
//
// A run writes the report file and reads it back. The program wrote that
// file itself, so a file equal to that of the last page printed (with the
// same choice of rows) makes the same page: nothing is printed. A changed
// page goes to the page printer, laid out as sheets for the printer's paper.
// In the changed-classes mode the run instead prints only the classes whose
// printed rows differ from what that printer last printed in that format,
// each class on sheets of its own.
//
// Every run ends in one RunOutcome (and a print, later, in another), which
// the window shows; the warning lines say the same for the log.

#include "pageprinter.h"
#include "printedclasses.h"
#include "resultssnapshot.h"
#include "rowchoice.h"
#include "runoutcome.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class PrintSystem;

// The window's choices, read at the moment each is needed.
struct PrintChoices
{
    QString printer;
    bool narrow = false;
    bool changedOnly = false;
    ChangeRule rule;
    RowChoice rows;
};

class PrintCycle : public QObject
{
    Q_OBJECT

public:
    explicit PrintCycle(std::function<PrintChoices()> choices, QObject *parent = nullptr);

    // One report run, as "Print Now" or the end of the countdown.
    void run();
    // The last page printed, once more, on the printer chosen now.
    void reprint();
    bool canReprint() const { return m_lastPrint.has_value(); }
    // A report run whose sheets are laid out as the next print would make
    // them, and handed to `done` instead of the printer.
    void preview(std::function<void(const SheetsPreview &)> done);

    PrintSystem *printSystem() const { return m_printSystem; }

    // The folder this copy of the program works in (see CopySlot); runs
    // without one work where a first copy would.
    void setWorkFolder(const QString &folder) { m_workFolder = folder; }

    // Lets prints in hand finish for up to `timeoutMs`: nothing new starts
    // from here on.
    void shutdown(int timeoutMs);

signals:
    void finished(const RunOutcome &outcome);
    // After every run that wrote its report, whatever the print makes of it.
    void resultsRead(const ResultsSnapshot &snapshot);

private:
    struct Page
    {
        SheetsRequest sheets;
        QByteArray report;
        RowChoice rows;
    };

    // A report run: the page it made, or nothing after the run's outcome
    // has been reported.
    std::optional<Page> makePage(const PrintChoices &choices);
    void reportNoChange();
    static QString boardTarget(const QString &printer, bool narrow);
    void printChangedClasses(Page page, const QString &printer, const ChangeRule &rule);
    void print(const Page &page, const QString &printer,
               std::function<void(const PrintResult &)> settled, bool reprint = false,
               SheetFilter keepSheet = {});
    RunOutcome outcome(RunOutcome::Kind kind) const;

    std::function<PrintChoices()> m_choices;
    QString m_workFolder;
    bool m_shutDown = false;

    // The page last handed to the printer, as its report file held it and
    // with the rows chosen; cleared again if that print fails.
    QByteArray m_lastPrintedReport;
    RowChoice m_lastPrintedRows;
    PrintedClasses m_printedClasses;
    // The last page printed, for a reprint.
    std::optional<Page> m_lastPrint;

    // The competition the last run read.
    QString m_competitionTitle;
    QString m_competitionFolder;

    PrintSystem *m_printSystem;
    PagePrinter *m_pagePrinter;
};
