#pragma once

// The desktop's print system, asked without ever blocking the window.
//
// Every question (which printers there are, what paper a printer takes) and
// every job goes to a worker thread of its own; the answer comes back on the
// caller's thread through a callback. Each request has a time limit: a print
// scheduler that accepts connections but stops answering (hung, overloaded,
// gone from the network) costs one failed request with a reason, never a
// frozen window. The worker's own connections time out too, so it does not
// stay stuck behind a scheduler that never answers.

#include "runoutcome.h"

#include <QObject>
#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

class QThread;
class QTimer;

struct PrinterList
{
    bool answered = false; // false when the print system could not be asked
    QStringList names;     // in the print system's order
    QString failure;
};

struct PaperAnswer
{
    PrintFailure failure = PrintFailure::None;
    QString reason;
    // The printer's default paper, its printable area as the margins.
    QPageLayout layout;
};

struct SubmitAnswer
{
    PrintFailure failure = PrintFailure::None;
    QString reason;
};

class PrintSystem : public QObject
{
    Q_OBJECT

public:
    explicit PrintSystem(QObject *parent = nullptr);
    ~PrintSystem() override;

    void listPrinters(std::function<void(const PrinterList &)> done);
    // The same, waited for here for at most `limitMs`: for the window's
    // first list, which it wants before it is shown.
    PrinterList waitForPrinters(int limitMs);
    void findPaper(const QString &printer, std::function<void(const PaperAnswer &)> done);
    // Sends `pdf` as one job with the printer's defaults; a stopped queue,
    // or one not accepting jobs, gets no job (it would come out stale later).
    void submitPdf(const QString &printer, const QByteArray &pdf, const QString &title,
                   std::function<void(const SubmitAnswer &)> done);

    // How long a request may take before it counts as unanswered.
    static constexpr int AnswerLimitMs = 20000;

private:
    template<typename Answer>
    void request(std::function<Answer()> work, std::function<void(const Answer &)> done,
                 Answer silent);

    QThread *m_thread;
    QObject *m_worker; // lives in m_thread
    int m_nextRequest = 1;
    std::map<int, QTimer *> m_pending;
};
