#pragma once

// One report run and everything after it: the run, the page's load, the
// change check and the print.
//
// A run writes the report file; a file equal to that of the last page
// printed is known to make the same page and is not loaded at all. Otherwise
// the page is loaded into an off-screen view and its HTML compared with the
// last page printed; a changed page goes to the page printer, laid out as
// sheets for the printer's paper. In the changed-classes mode the run
// instead prints only the classes whose rows differ from what that printer
// last printed in that format, each class on sheets of its own.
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
#include "runoutcome.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class PrintSystem;
class QWebEngineProfile;
class QWebEngineView;

// The window's choices, read at the moment each is needed.
struct PrintChoices
{
    QString printer;
    bool narrow = false;
    bool changedOnly = false;
    ChangeRule rule;
    // Jobs that wait two intervals make the printer reported as stalled.
    int intervalMinutes = 1;
};

class PrintCycle : public QObject
{
    Q_OBJECT

public:
    PrintCycle(std::function<PrintChoices()> choices, QObject *parent = nullptr);
    ~PrintCycle() override;

    // One report run, as "Print Now" or the end of the countdown.
    void run();
    // The last page printed, once more, on the printer chosen now.
    void reprint();
    bool canReprint() const { return m_lastPrint.has_value(); }

    PrintSystem *printSystem() const { return m_printSystem; }

    // The folder this copy of the program works in (see CopySlot); runs
    // without one work where a first copy would.
    void setWorkFolder(const QString &folder) { m_workFolder = folder; }
    // Each copy keeps the memory of its boards apart (see CopySlot).
    void setCopyNumber(int copyNumber) { m_boardStore = BoardStore(copyNumber); }

    // Drops the page still loading, then lets prints in hand finish for up
    // to `timeoutMs`: nothing new starts from here on.
    void shutdown(int timeoutMs);

signals:
    void finished(const RunOutcome &outcome);

private:
    struct Page
    {
        SheetsRequest sheets;
        QString folder;
        QByteArray report;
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
        QString html;
    };

    void finishedLoading(bool ok);
    void printIfChanged(const QString &html);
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

    // The newest run's view, from its load until its HTML has been compared,
    // and the page it shows.
    std::unique_ptr<QWebEngineView> m_webView;
    Page m_loading;

    // The page last handed to the printer, as the view serialised it and as
    // its report file held it; both cleared again if that print fails.
    QString m_lastPrintedHtml;
    QByteArray m_lastPrintedReport;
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

    // Every view's profile; a child of this object, so it outlives the views.
    QWebEngineProfile *m_profile;
    PrintSystem *m_printSystem;
    PagePrinter *m_pagePrinter;
    JobFollower *m_jobFollower;
};
