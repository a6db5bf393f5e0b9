#pragma once

// Drives the program's window as a user would, through its own controls, and
// waits for what each press sets off to end.

#include "mainwindow.h"
#include "testsupport.h"

#include <QString>

class JobFollower;
class PagePrinter;
class QPushButton;

class WindowDriver
{
public:
    // A window that prints on `printer`, in the narrow or the wide layout,
    // with the longest interval, so no countdown ends during a benchmark.
    WindowDriver(const QString &printer, bool narrow);

    MainWindow &window() { return m_window; }

    // Presses "Print Now" and waits until its page has been handed to the
    // printer (or found unchanged, or failed); false on timeout.
    bool printNow(int timeoutMs);
    // The same, then waits until the print system has said how every job
    // sent ended: the whole of a run, as the window follows it.
    bool printNowUntilSettled(int timeoutMs);
    // Presses "Start": the countdown runs from the interval.
    void start();
    int secondsShown() const;

private:
    bool cycleOver() const;

    MainWindow m_window;
    PagePrinter *m_pagePrinter;
    JobFollower *m_jobFollower;
    QPushButton *m_printNowButton;
    QPushButton *m_startButton;
};

// The folder where the private print server's queue keeps each job it took,
// as named by $VESK_BENCH_JOBS.
CaptureFolder benchJobsFolder();

// The print queue of the private print server, as named by $VESK_BENCH_QUEUE.
QString benchQueue();

// Runs the benchmarks as RunBenchmarks does, under the application object
// the window needs.
int runWindowBenchmarks(int argc, char **argv);
