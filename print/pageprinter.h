#pragma once

// Puts results on a named printer, as sheets laid out for its own paper.
//
// A print asks the print system for the printer's default paper and its
// printable area, checks that the paper can hold a results sheet, lays the
// sections out as sheets for it and paints them: into a PDF that goes to the
// printer as one job, or, where CUPS is missing (or the build asks for it),
// straight onto a QPrinter. The caller always learns the outcome, and only a
// job the print system accepted counts as printed.

#include "runoutcome.h"
#include "sheetlayout.h"

#include <QObject>
#include <QPageLayout>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class PrintSystem;
struct SubmitAnswer;

struct PrintRequest
{
    QString printerName;
    // Everything but the paper, which the printer itself gives.
    SheetsRequest sheets;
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
    QVector<SheetInfo> sheetsPrinted;
    int job = 0;            // the print system's number for the job sent
    QVector<int> withdrawn; // our waiting jobs it replaced, cancelled
    bool late = false;      // sent after all, once the failure was reported

    bool printed() const { return failure == PrintFailure::None; }
};

// The sheets a print would make, for a preview.
struct SheetsPreview
{
    PrintFailure failure = PrintFailure::None;
    QString reason;
    QPageLayout paper;
    SheetsDocument document;
};

class PagePrinter : public QObject
{
    Q_OBJECT

public:
    explicit PagePrinter(PrintSystem *printSystem, QObject *parent = nullptr);
    ~PagePrinter() override;

    // Prints `request`; `done` is called later with the outcome, a failure
    // having been reported in a warning naming the printer and the reason.
    void print(const PrintRequest &request, std::function<void(const PrintResult &)> done);

    // Lays `request` out as print() would, for the printer's paper, and
    // hands the sheets to `done` without printing them.
    void preview(const PrintRequest &request, std::function<void(const SheetsPreview &)> done);

    bool isPrinting() const { return !m_jobs.empty(); }

    // Lets the prints in hand finish, for up to `timeoutMs`; for an orderly exit.
    void finishPending(int timeoutMs);

signals:
    // A page has been taken on and is being printed.
    void started(const QString &printerName);
    // The last print in hand has finished.
    void idle();

private:
    struct Job;

    // Finds the printer's paper and lays the sheets out on it.
    void layOut(const PrintRequest &request, std::function<void(const SheetsPreview &)> done);
    void paint(int jobId, const SheetsPreview &laidOut);
    void submitted(int jobId, const SubmitAnswer &answer);
    void finish(int jobId, PrintFailure failure, const QString &reason);

    PrintSystem *m_printSystem;
    std::map<int, std::unique_ptr<Job>> m_jobs;
    int m_nextJobId = 1;
};
