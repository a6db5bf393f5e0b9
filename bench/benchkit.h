#pragma once

// What the benchmarks share: generated events in folders of their own,
// warnings kept out of the figures' way, and the footprint and CPU time of
// this process together with every helper process it started (the web
// engine's), read from /proc.

#include "testsupport.h"

#include <QString>
#include <QTemporaryDir>

#include <map>

// A home folder holding a generated "Vesk" tree, and a temporary folder,
// both private. The reader looks up $HOME and $TMPDIR on every use, so
// making a folder current switches the program over to its event.
class EventFolder
{
public:
    EventFolder();

    // Runs the event generator; `finished` is the share of competitors with a
    // result so far. False, after a warning, when it fails.
    bool write(int competitors, int seed, double finished) const;
    void makeCurrent() const;

    QString home() const;
    QString temp() const;
    QString archive() const;

private:
    QTemporaryDir m_dir;
};

// Keeps the program's warning lines off the terminal while it lives; the
// last one explains a failed step.
class QuietWarnings
{
public:
    QuietWarnings();
    ~QuietWarnings();
    static QString last();
};

// Runs the benchmarks named on the command line (all by default) with the
// program's warnings kept quiet; the exit code for main().
int RunBenchmarks(int argc, char **argv);

struct ProcessGroupFootprint
{
    double rssMiB = 0;
    // Shared pages split among the processes mapping them, this tree's and
    // any other program's on the machine: it rises and falls with what else
    // runs there that maps the same libraries.
    double pssMiB = 0;
    // Heap and other memory backed by no file: what a leak grows, and
    // nothing outside this tree changes.
    double anonymousMiB = 0;
    int processes = 0;
};

struct Footprint : ProcessGroupFootprint
{
    // The same, per kind of process: "browser" is this process, the others
    // are the web engine helpers' --type (renderer, gpu-process, utility,
    // zygote).
    std::map<QString, ProcessGroupFootprint> byKind;
};

// This process and all its descendants, as they are now.
Footprint ProcessTreeFootprint();
// The bytes this process holds from malloc, and those it keeps free for
// later; malloc's own view, which page counts cannot tell apart.
struct HeapUse
{
    double inUseMiB = 0;
    double freeMiB = 0;
};
HeapUse ProcessHeapUse();
// CPU time (user and system) used so far by this process and its live
// descendants.
double ProcessTreeCpuSeconds();

// CLOCK_MONOTONIC, which every process on the machine shares.
qint64 MonotonicNanoseconds();
