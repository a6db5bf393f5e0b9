#pragma once

// Follows each job we sent until the print system says what became of it:
// completed, cancelled, aborted or stopped. Only a completed job is on
// paper. The jobs are asked after every few seconds through the print
// system, whose worker does the asking; a printer whose jobs wait longer
// than the stall limit is reported once, with its own reasons.

#include "cupsclient.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <map>

class PrintSystem;

struct SentJob
{
    int jobId = 0;
    QString printer;
    int sheets = 0;
    QStringList classes; // in the changed-classes mode
    bool reprint = false;
    bool wholePage = false; // all classes as one page: a newer page replaces it
    quint64 print = 0;      // the print cycle's number for the print
    std::chrono::steady_clock::time_point sentAt;
};

class JobFollower : public QObject
{
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;

    explicit JobFollower(PrintSystem *printSystem, QObject *parent = nullptr);

    void follow(const SentJob &job);
    // A job we withdrew ourselves: no longer followed, nothing reported.
    void forget(int jobId);

    QVector<SentJob> jobsOn(const QString &printer) const;
    int waitingOn(const QString &printer) const { return int(jobsOn(printer).size()); }
    bool isEmpty() const { return m_jobs.empty(); }

    // Jobs that wait longer than this on a printer that prints nothing make
    // it reported as stalled.
    void setStallLimit(std::chrono::milliseconds limit) { m_stallLimit = limit; }

    // How often the jobs are asked after.
    static constexpr int AskEveryMs = 2000;

signals:
    void jobEnded(const SentJob &job, JobState state, const QString &reasons);
    void stalled(const QString &printer, int waitingJobs, int minutes, const QString &reasons);

private:
    struct PrinterWatch
    {
        Clock::time_point lastProgress;
        bool reported = false;
        QString reasons;
    };

    void askNext();
    void answered(const QString &printer, const JobsAnswer &answer);
    void checkStalls();

    PrintSystem *m_printSystem;
    std::map<int, SentJob> m_jobs;
    std::map<QString, PrinterWatch> m_printers;
    QTimer m_ask;
    bool m_asking = false;
    QString m_lastAsked;
    std::chrono::milliseconds m_stallLimit{std::chrono::minutes(2)};
};
