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
// Every run ends in one RunOutcome, and a print in more as its job goes:
// sent, then printed, or withdrawn, failed or stalled at the printer. Only a
// job that completed counts as on paper. Before a job goes to a printer, our
// jobs there that still wait and hold only results it replaces are
// withdrawn, so old results never follow new ones. In the changed-classes
// mode the board's memory is kept on disk across restarts (BoardStore).
// The window shows the outcomes; the warning lines say the same for the log.

#include "boardstore.h"
#include "jobfollower.h"
#include "pageprinter.h"
#include "printedclasses.h"
#include "resultssnapshot.h"
#include "rowchoice.h"
#include "runoutcome.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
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
    // Jobs that wait two intervals make the printer reported as stalled.
    int intervalMinutes = 1;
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
    // Each copy keeps the memory of its boards apart (see CopySlot).
    void setCopyNumber(int copyNumber) { m_boardStore = BoardStore(copyNumber); }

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

    // A print handed to the page printer, until its job ends.
    struct Print
    {
        QString printer;
        QStringList classes; // in the changed-classes mode
        bool reprint = false;
        // The changed-classes mode: the board and what was planned for it.
        std::optional<BoardKey> board;
        PrintedClasses::Plan plan;
        // The all-classes mode: the page, as compared for "no change".
        QByteArray report;
        RowChoice rows;
    };

    // A report run: the page it made, or nothing after the run's outcome
    // has been reported.
    std::optional<Page> makePage(const PrintChoices &choices);
    void reportNoChange();
    BoardKey boardOf(const QString &printer, bool narrow) const;
    void printChangedClasses(Page page, const QString &printer, const ChangeRule &rule);
    void print(const Page &page, const Print &print, SheetFilter keepSheet = {});
    QVector<int> jobsReplacedBy(quint64 number, const QVector<SheetInfo> &sheets) const;
    void printed(quint64 number, const PrintResult &result);
    void sent(quint64 number, const PrintResult &result);
    void withdrawn(int job);
    void jobEnded(const SentJob &job, JobState state, const QString &reasons);
    void stalled(const QString &printer, int waitingJobs, int minutes, const QString &reasons);
    // The print's job reached paper, or it will not.
    void settle(quint64 number, bool onPaper);
    RunOutcome outcome(RunOutcome::Kind kind) const;
    RunOutcome printOutcome(RunOutcome::Kind kind, const Print &print) const;

    std::function<PrintChoices()> m_choices;
    QString m_workFolder;
    bool m_shutDown = false;

    // The page last handed to the printer, as its report file held it and
    // with the rows chosen; cleared again if its job does not reach paper.
    QByteArray m_lastPrintedReport;
    RowChoice m_lastPrintedRows;
    PrintedClasses m_printedClasses;
    BoardStore m_boardStore{1};
    // The prints whose jobs are not yet settled, by their numbers.
    std::map<quint64, Print> m_prints;
    quint64 m_nextPrint = 1;
    // The last page printed, for a reprint.
    std::optional<Page> m_lastPrint;

    // The competition the last run read.
    QString m_competitionTitle;
    QString m_competitionFolder;

    PrintSystem *m_printSystem;
    PagePrinter *m_pagePrinter;
    JobFollower *m_jobFollower;
};
