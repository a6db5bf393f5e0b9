// The results board's server under load, with the window's loop watched:
// serves a 2,000-runner event whose report runs every `--run-seconds` on
// this (the window's) thread, as the print cycle runs it, while wrk clients
// (bench/board_poll.lua) ask for the results. Prints "port N" once
// listening and, after `--runs` runs, the figures as JSON on one line:
// the report runs' times, the longest wait of the event loop outside them
// and the board thread's CPU share.

#include "board.h"
#include "testsupport.h"
#include "veskresultreader.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <vector>

namespace {

constexpr int Competitors = 2000;
constexpr int Seed = 7;
constexpr int ProbeMs = 10;

// CPU seconds a thread of this process has used, found by its name.
double threadCpuSeconds(const QString &name)
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) ||
            QString::fromLatin1(comm.readAll().trimmed()) != name)
            continue;
        QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        // Fields after the name in parentheses; utime and stime are 14 and 15.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        const double ticks = fields.at(11).toDouble() + fields.at(12).toDouble();
        return ticks / double(sysconf(_SC_CLK_TCK));
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("report runs"),
                                        QStringLiteral("n"), QStringLiteral("3"));
    const QCommandLineOption runSecondsOption(QStringLiteral("run-seconds"),
                                              QStringLiteral("seconds between runs"),
                                              QStringLiteral("s"), QStringLiteral("60"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("port, 0: any"),
                                        QStringLiteral("port"), QStringLiteral("0"));
    parser.addOptions({runsOption, runSecondsOption, portOption});
    parser.process(app);
    const int runs = parser.value(runsOption).toInt();
    const int runSeconds = parser.value(runSecondsOption).toInt();

    // One home per run, each with more results in, written before the clock starts.
    std::vector<std::unique_ptr<ScratchHome>> homes;
    for (int run = 0; run <= runs; ++run) {
        homes.push_back(std::make_unique<ScratchHome>());
        if (!homes.back()->writeEvent(Competitors, Seed, 0.4 + 0.05 * run))
            return 1;
    }

    Board board;
    board.setInterval(runSeconds);
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> runMs;
    std::vector<qint64> loopWaitsMs;
    double cpuAtStart = 0;
    int run = 0;

    auto reportRun = [&] {
        homes.at(size_t(run))->makeCurrent();
        QElapsedTimer timer;
        timer.start();
        CVeskResultReader reader;
        if (!reader.CreateReport(false)) {
            std::cerr << "report run failed" << std::endl;
            QCoreApplication::exit(1);
            return;
        }
        QFile report(reader.m_url.toLocalFile());
        report.open(QIODevice::ReadOnly);
        board.publish({reader.competitionTitle(), reader.competitionSubtitle(), reader.sections(),
                       report.readAll(), QDateTime::currentDateTime()});
        runMs.push_back(timer.elapsed());
        ++run;
    };

    // The loop's waits: how late each tick of a short timer comes, leaving
    // out the report runs, which are the print cycle's own.
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(ProbeMs);
    qint64 lastTick = 0;
    bool ranSinceTick = false;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (lastTick > 0 && !ranSinceTick)
            loopWaitsMs.push_back(std::max<qint64>(0, now - lastTick - ProbeMs));
        lastTick = now;
        ranSinceTick = false;
    });

    QTimer runTimer;
    runTimer.setInterval(runSeconds * 1000);
    QObject::connect(&runTimer, &QTimer::timeout, [&] {
        reportRun();
        ranSinceTick = true;
        if (run > runs) {
            const double cpu = threadCpuSeconds(QStringLiteral("board")) - cpuAtStart;
            const double wall = double(clock.elapsed()) / 1000.0;
            std::sort(loopWaitsMs.begin(), loopWaitsMs.end());
            const auto over100 = std::count_if(loopWaitsMs.begin(), loopWaitsMs.end(),
                                               [](qint64 wait) { return wait > 100; });
            QJsonObject figures{
                {QStringLiteral("runs"), int(runMs.size())},
                {QStringLiteral("longestRunMs"),
                 double(*std::max_element(runMs.begin(), runMs.end()))},
                {QStringLiteral("loopTicks"), int(loopWaitsMs.size())},
                {QStringLiteral("p99LoopWaitMs"),
                 double(loopWaitsMs.at(loopWaitsMs.size() * 99 / 100))},
                {QStringLiteral("longestLoopWaitMs"), double(loopWaitsMs.back())},
                {QStringLiteral("loopWaitsOver100Ms"), int(over100)},
                {QStringLiteral("boardCpuPercent"), 100.0 * cpu / wall},
            };
            std::cout << QJsonDocument(figures).toJson(QJsonDocument::Compact).constData()
                      << std::endl;
            QCoreApplication::quit();
        }
    });

    QObject::connect(&board, &Board::listening, [&](quint16 port) {
        reportRun();
        cpuAtStart = threadCpuSeconds(QStringLiteral("board"));
        clock.restart();
        probe.start();
        runTimer.start();
        std::cout << "port " << port << std::endl;
    });
    QObject::connect(&board, &Board::servingFailed, [](const QString &reason) {
        std::cerr << qPrintable(reason) << std::endl;
        QCoreApplication::exit(1);
    });
    board.startServing(quint16(parser.value(portOption).toUInt()));
    return app.exec();
}
