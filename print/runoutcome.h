#pragma once

// What one report run came to, as data: the print cycle hands one of these
// to whoever shows the program's state (the window's status line and run
// history) for every run, and for every print it started. Nothing here is
// parsed back from warning texts.

#include "reportproblem.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// Why a print did not reach the printer.
enum class PrintFailure
{
    None,
    NoPrinter,         // no printer is installed or chosen
    UnknownPrinter,    // the chosen printer is not (or no longer) known
    PrinterStopped,    // the queue is stopped
    NotAccepting,      // the queue does not accept jobs
    PrintSystemSilent, // the print system did not answer in time
    RenderFailed,      // the sheets could not be painted
    PaperUnusable,     // the printer's paper cannot hold a results sheet
    Refused,           // the print system refused or broke off the job
};

// How a job we sent ended, where it did not reach paper.
enum class JobEnd
{
    Completed,
    Cancelled, // by someone at the print system
    Aborted,   // by the print system: a filter or the device failed
    Stopped,
    Vanished, // the print system no longer knows it
};

struct RunOutcome
{
    enum class Kind
    {
        Sent,         // the print system took the job; it is followed to the paper
        Printed,      // the job completed: the sheets are on paper
        Withdrawn,    // a waiting job of ours, replaced by newer results before it printed
        JobFailed,    // the job ended without printing (cancelled, aborted, stopped)
        Stalled,      // the printer has printed none of our waiting jobs for a while
        Unchanged,    // nothing changed since the last page printed: nothing printed
        HeldBack,     // changes wait for the rule of the changed-classes mode
        ReportFailed, // the report run stopped at a step (see problem)
        LoadFailed,   // the report page did not load
        PrintFailed,  // the page did not reach the printer (see printFailure)
    };

    Kind kind = Kind::Unchanged;
    QDateTime time;
    bool reprint = false; // a page printed again on request

    // The competition read, when the run got that far.
    QString competitionTitle;
    QString competitionFolder;

    // For the print and its job.
    QString printer;
    int sheets = 0;
    QStringList classes; // the classes on the page, in changed-classes mode
    PrintFailure printFailure = PrintFailure::None;
    int job = 0;                       // the print system's number for the job
    int waitingJobs = 0;               // Sent, Stalled: our jobs on that printer not yet printed
    int stalledMinutes = 0;            // Stalled
    JobEnd jobEnd = JobEnd::Completed; // JobFailed: how the job ended

    // For ReportFailed: which file and why, where the run knows it.
    ReportProblem problem;

    // Changed classes not yet due: all of them for HeldBack, those left
    // beside the classes printed for Printed.
    QStringList heldClasses;

    // A plain-words reason, for the log and the history; for a job, the
    // printer's own reasons where it gives them.
    QString reason;

    bool isFailure() const
    {
        return kind == Kind::ReportFailed || kind == Kind::LoadFailed ||
               kind == Kind::PrintFailed || kind == Kind::JobFailed || kind == Kind::Stalled;
    }
};
