#pragma once

// Puts results on a named printer, as sheets laid out for its own paper.
//
// A print asks the print system for the printer's default paper and its
// printable area, lays the sections out as sheets for it, loads them into an
// off-screen view of their own and has the web engine render them as a
// vector PDF, which goes to the printer as one job. Where CUPS is missing
// (or the build asks for it) the view prints through a QPrinter instead.
// Every step has a time limit, and a renderer that dies is a failed print:
// the caller always learns the outcome, and only a job the print system
// accepted counts as printed. Each print keeps its view until the page is
// out, so a later report run never cancels it.

#include "printsheets.h"
#include "runoutcome.h"

#include <QObject>
#include <QPageLayout>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class PrintSystem;
struct SubmitAnswer;
class QWebEngineProfile;
class QWebEngineView;

struct PrintRequest
{
    QString printerName;
    // Everything but the paper, which the printer itself gives.
    SheetsRequest sheets;
    // A private folder where the sheets are written for the view to load.
    QString folder;
    // Leaves out sheets the board already has; all are printed without it.
    SheetFilter keepSheet;
    // Our jobs on that printer whose results the sheets laid out replace:
    // withdrawn first if they still wait.
    std::function<QVector<int>(const QVector<SheetInfo> &)> replacedJobs;
};

struct PrintResult
{
    PrintFailure failure = PrintFailure::None;
    QString reason;
    int sheets = 0;
    QVector<SheetInfo> sheetsPrinted;
    int job = 0;            // the print system's number for the job sent
    QVector<int> withdrawn; // our waiting jobs it replaced, cancelled
    bool late = false;      // sent after all, once the failure was reported

    bool printed() const { return failure == PrintFailure::None; }
};

class PagePrinter : public QObject
{
    Q_OBJECT

public:
    PagePrinter(QWebEngineProfile *profile, PrintSystem *printSystem, QObject *parent = nullptr);
    ~PagePrinter() override;

    // Prints `request`; `done` is called later with the outcome, a failure
    // having been reported in a warning naming the printer and the reason.
    void print(const PrintRequest &request, std::function<void(const PrintResult &)> done);

    bool isPrinting() const { return !m_jobs.empty(); }

    // Lets the prints in hand finish, for up to `timeoutMs`; for an orderly exit.
    void finishPending(int timeoutMs);

signals:
    // A page has been taken on and is being printed.
    void started(const QString &printerName);
    // Its sheets are loaded and being rendered.
    void rendering();
    // The last print in hand has finished.
    void idle();

private:
    struct Job;

    void paperFound(int jobId, const QPageLayout &layout);
    void loaded(int jobId, bool ok);
    void submitted(int jobId, const SubmitAnswer &answer);
    void finish(int jobId, PrintFailure failure, const QString &reason);

    QWebEngineProfile *m_profile;
    PrintSystem *m_printSystem;
    std::map<int, std::unique_ptr<Job>> m_jobs;
    // Views of finished prints whose PDF the web engine still owes us: a
    // view must not go while its print is pending.
    std::map<int, std::unique_ptr<QWebEngineView>> m_owedViews;
    int m_nextJobId = 1;
};
