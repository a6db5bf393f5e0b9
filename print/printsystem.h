#pragma once

// The desktop's print system, asked without ever blocking the window.
//
// Requests go to a worker on a thread of its own (PrintWorker) as queued
// signals and their answers come back the same way, to a callback on this
// side. The time limits are kept here: a request's limit starts when the
// worker starts it and starts again with each answer of the scheduler, so a
// slow scheduler still prints while a hung one costs one failed request.
// Prints come first: a printer list or job check asked while the worker has
// anything in hand waits here, and the waiting ones go one at a time, in the
// order they came, whenever the worker is free. So a print waits behind one
// such question at most, and neither kind can starve the other on a slow
// scheduler. A job the scheduler created after the window gave up on its
// request is still reported, as sent.

#include "cupsclient.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <deque>
#include <functional>
#include <map>
#include <memory>

class PrintWorker;
class QThread;
class QTimer;

class PrintSystem : public QObject
{
    Q_OBJECT

public:
    // `answerLimitMs`: see AnswerLimitMs.
    explicit PrintSystem(QObject *parent = nullptr, int answerLimitMs = AnswerLimitMs);
    ~PrintSystem() override;

    // Asked when the worker is free.
    void listPrinters(std::function<void(const PrinterList &)> done);
    // The same, waited for here for at most `limitMs`: for the window's
    // first list, which it wants before it is shown.
    PrinterList waitForPrinters(int limitMs);
    void findPaper(const QString &printer, std::function<void(const PaperAnswer &)> done);
    // `done` gets the answer, or a silent failure once the limit has passed;
    // `late` gets a job created after that.
    void submitPdf(const SubmitRequest &job, std::function<void(const SubmitAnswer &)> done,
                   std::function<void(const SubmitAnswer &)> late);
    // Asked when the worker is free.
    void followJobs(const QString &printer, const QVector<int> &jobIds,
                    std::function<void(const JobsAnswer &)> done);

    // How long the scheduler may take for one answer before the request
    // counts as unanswered.
    static constexpr int AnswerLimitMs = 20000;

signals:
    // To the worker.
    void listRequested(int request);
    void paperRequested(int request, const QByteArray &printer);
    void submitRequested(int request, const SubmitRequest &job);
    void followRequested(int request, const QByteArray &printer, const QVector<int> &jobIds);

private:
    struct Pending
    {
        std::unique_ptr<QTimer> limit;
        std::function<void(const QVariant &)> deliver;
        QVariant silent; // what a request gets that the scheduler leaves unanswered
        std::function<void(const SubmitAnswer &)> late; // submits only
    };

    int enqueue(std::function<void(const QVariant &)> deliver, const QVariant &silent);
    bool workerBusy() const { return !m_inWorker.empty(); }
    void askWhenFree(std::function<void()> ask);
    void askNextWaiting();
    void startLimit(int request);
    void giveUp(int request);
    void answer(int request, const QVariant &answer);
    void submitted(int request, const SubmitAnswer &answer);

    const int m_answerLimitMs;
    std::unique_ptr<QThread> m_thread;
    PrintWorker *m_worker; // lives in m_thread, which deletes it
    int m_nextRequest = 1;
    std::map<int, Pending> m_pending;
    // Requests sent to the worker and not yet answered, given up or not.
    std::map<int, bool> m_inWorker;
    // Submits given up on: a job they still create is sent after all.
    std::map<int, std::function<void(const SubmitAnswer &)>> m_lateSubmits;
    // Printer lists and job checks asked while the worker was busy, oldest
    // first.
    std::deque<std::function<void()>> m_waitingQuestions;
};
