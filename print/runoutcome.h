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

struct RunOutcome
{
    enum class Kind
    {
        Printed,      // a page went to the printer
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

    // For Printed and PrintFailed.
    QString printer;
    int sheets = 0;
    QStringList classes; // the classes on the page, in changed-classes mode
    PrintFailure printFailure = PrintFailure::None;

    // For ReportFailed: which file and why, where the run knows it.
    ReportProblem problem;

    // Changed classes not yet due: all of them for HeldBack, those left
    // beside the classes printed for Printed.
    QStringList heldClasses;

    // A plain-words reason, for the log and the history.
    QString reason;

    bool isFailure() const
    {
        return kind == Kind::ReportFailed || kind == Kind::LoadFailed || kind == Kind::PrintFailed;
    }
};
