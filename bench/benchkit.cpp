/*
 * Gathers the benchmarks' shared measurements from /proc and from malloc, and runs the Google
 * Benchmark suite with the program's warnings held in a log whose last line explains a skipped
 * benchmark. The process tree is rebuilt on each call: every /proc entry's parent field is read,
 * then the tree is walked outward from this process. The footprint and the CPU time both sum over
 * that tree. The log pointer is set only while the benchmarks run, so lastWarning() gives an empty
 * string before and after.
 */
#include "benchkit.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QMap>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

namespace {

// Points at runBenchmarks' local log while the benchmarks run; null at all other times.
const WarningLog *benchmarkLog = nullptr;

// The fields of /proc/PID/stat after the command name, which may itself hold
// spaces and parentheses: [0] is the state, [1] the parent, [11] and [12] the
// user and system time in clock ticks.
QList<QByteArray> statFields(const QString &pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = file.readAll();
    // The command name sits in parentheses and may itself hold ')', so only the last one ends it.
    // Skipping it and the following space leaves the state as field 0: for "42 (a b) S 1 ..." the
    // fields start "S", "1".
    const qsizetype nameEnd = line.lastIndexOf(')');
    return nameEnd < 0 ? QList<QByteArray>() : line.mid(nameEnd + 2).split(' ');
}

// This process id and those of all its descendants.
QStringList processTree()
{
    QMap<QString, QStringList> children;
    const QStringList pids =
        QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString &pid : pids) {
        const QList<QByteArray> fields = statFields(pid);
        // A process that ended between the listing and the read yields no fields and is left out
        // of the tree.
        if (fields.size() > 1)
            children[QString::fromLatin1(fields.at(1))].append(pid);
    }
    QStringList tree{QString::number(getpid())};
    // The list grows while it is walked, so every appended child is visited in turn, breadth
    // first. The index loop, re-reading size() each pass, is what lets the appended children be
    // reached.
    for (qsizetype i = 0; i < tree.size(); ++i)
        tree += children.value(tree.at(i));
    return tree;
}

double kibToMib(qint64 kib)
{
    return double(kib) / 1024.0;
}

// "program" for this process, the command's name for any it started.
QString processKind(const QString &pid)
{
    if (pid == QString::number(getpid()))
        return QStringLiteral("program");
    QFile name(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!name.open(QIODevice::ReadOnly))
        return QStringLiteral("other");
    return QString::fromLocal8Bit(name.readAll().trimmed());
}

void add(ProcessGroupFootprint &sum, const ProcessGroupFootprint &one)
{
    sum.rssMiB += one.rssMiB;
    sum.pssMiB += one.pssMiB;
    sum.anonymousMiB += one.anonymousMiB;
    sum.processes += one.processes;
}

} // namespace

QString lastWarning()
{
    return benchmarkLog && !benchmarkLog->lines().isEmpty() ? benchmarkLog->lines().constLast()
                                                            : QString();
}

Footprint processTreeFootprint()
{
    Footprint footprint;
    for (const QString &pid : processTree()) {
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        ProcessGroupFootprint process;
        process.processes = 1;
        // Files under /proc claim to be empty: read them whole, not to their "end".
        const QList<QByteArray> lines = rollup.readAll().split('\n');
        for (const QByteArray &line : lines) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() < 2)
                continue;
            // Each line simplifies to a name, a number in kB and a unit, such as "Rss: 2048 kB",
            // which gives 2.0 MiB.
            const double mib = kibToMib(parts.at(1).toLongLong());
            if (parts.at(0) == "Rss:")
                process.rssMiB = mib;
            else if (parts.at(0) == "Pss:")
                process.pssMiB = mib;
            else if (parts.at(0) == "Anonymous:")
                process.anonymousMiB = mib;
        }
        add(footprint, process);
        // byKind's operator[] creates a zeroed entry the first time a kind appears, so sums start
        // from nothing.
        add(footprint.byKind[processKind(pid)], process);
    }
    return footprint;
}

HeapUse processHeapUse()
{
    const struct mallinfo2 info = mallinfo2();
    constexpr double Mib = 1024.0 * 1024.0;
    // uordblks counts bytes allocated from the arenas, and hblkhd counts blocks malloc mapped on
    // their own. fordblks counts free bytes malloc keeps for reuse.
    return {double(info.uordblks + info.hblkhd) / Mib, double(info.fordblks) / Mib};
}

double processTreeCpuSeconds()
{
    const double ticksPerSecond = double(sysconf(_SC_CLK_TCK));
    qint64 ticks = 0;
    for (const QString &pid : processTree()) {
        const QList<QByteArray> fields = statFields(pid);
        // Fields 11 and 12 after the name are utime and stime, in clock ticks. Shorter lines, from
        // processes that vanished, add nothing.
        if (fields.size() > 12)
            ticks += fields.at(11).toLongLong() + fields.at(12).toLongLong();
    }
    return double(ticks) / ticksPerSecond;
}

qint64 monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds and nanoseconds are joined in 64 bits: 3 s and 5 ns give 3000000005.
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int runBenchmarks(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const WarningLog quiet(WarningLog::Mode::LastOnly);
    // The log lives on this stack frame. The pointer is cleared before the frame ends, so
    // lastWarning() never reads it after the log is destroyed.
    benchmarkLog = &quiet;
    benchmark::RunSpecifiedBenchmarks();
    benchmarkLog = nullptr;
    benchmark::Shutdown();
    return 0;
}
