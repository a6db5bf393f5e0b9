#pragma once

// What the benchmarks share besides the test support: warnings kept out of
// the figures' way, and the footprint and CPU time of this process together
// with every process it started, read from /proc.

#include "testsupport.h"

#include <QString>

#include <map>

// The reason for the last failure the program wrote while the benchmarks
// ran (they keep its warnings off the terminal).
QString lastWarning();

// Runs the benchmarks named on the command line (all by default) with the
// program's warnings kept quiet; the exit code for main().
int runBenchmarks(int argc, char **argv);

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
    // The same, per kind of process: "program" is this process, any other
    // is named by its command.
    std::map<QString, ProcessGroupFootprint> byKind;
};

// This process and all its descendants, as they are now.
Footprint processTreeFootprint();
// The bytes this process holds from malloc, and those it keeps free for
// later; malloc's own view, which page counts cannot tell apart.
struct HeapUse
{
    double inUseMiB = 0;
    double freeMiB = 0;
};
HeapUse processHeapUse();
// CPU time (user and system) used so far by this process and its live
// descendants.
double processTreeCpuSeconds();

// CLOCK_MONOTONIC, which every process on the machine shares.
qint64 monotonicNanoseconds();
