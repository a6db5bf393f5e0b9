#pragma once

// The print system's side of the print thread: takes one request at a time
// from the window's side (PrintSystem) as a queued signal, asks the print
// system the blocking way (CupsClient) and sends the answer back the same
// way. It says when it starts a request and each time the scheduler
// answers, so the window's time limit runs per answer; it keeps no timers
// and knows nothing of the window.

#include "cupsclient.h"

#include <QObject>

class PrintWorker : public QObject
{
    Q_OBJECT

public slots:
    void listPrinters(int request);
    void findPaper(int request, const QByteArray &printer);
    void submit(int request, const SubmitRequest &job);
    void followJobs(int request, const QByteArray &printer, const QVector<int> &jobIds);

signals:
    void started(int request);
    void progressed(int request);
    void printersListed(int request, const PrinterList &answer);
    void paperFound(int request, const PaperAnswer &answer);
    void submitted(int request, const SubmitAnswer &answer);
    void jobsFollowed(int request, const JobsAnswer &answer);

private:
    CupsClient::Answered progressOf(int request);
};
