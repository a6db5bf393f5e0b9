#pragma once

// What the benchmarks share: generated events in folders of their own,
// warnings kept out of the figures' way, and the footprint and CPU time of
// this process together with every helper process it started (the web
// engine's), read from /proc.

#include <QString>
#include <QTemporaryDir>

#include <functional>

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

struct Footprint
{
    double rssMiB = 0;
    double pssMiB = 0; // shared pages counted once across the processes
    int processes = 0;
};

// This process and all its descendants, as they are now.
Footprint ProcessTreeFootprint();
// CPU time (user and system) used so far by this process and its live
// descendants.
double ProcessTreeCpuSeconds();

// CLOCK_MONOTONIC, which every process on the machine shares.
qint64 MonotonicNanoseconds();

// Runs the event loop until `done` holds or `timeoutMs` passes; false on
// timeout.
bool WaitUntil(const std::function<bool()> &done, int timeoutMs);

// Runs a program to its end; its standard output, or an empty text with `ok`
// false after a warning.
QString RunProgram(const QString &program, const QStringList &arguments, bool *ok);
