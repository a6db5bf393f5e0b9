#pragma once

// Puts a loaded page on a named printer.
//
// Where CUPS exists the page is rendered by the web engine as its own vector
// PDF, in the printer's default page layout, and handed to the printer as one
// PDF job; elsewhere the view prints it through a QPrinter. The caller learns
// only whether the page was printed. Each print keeps its view until the
// page is out, so a later report run never cancels it.

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class QPrinter;
class QWebEngineView;

class PagePrinter : public QObject
{
    Q_OBJECT

public:
    explicit PagePrinter(QObject *parent = nullptr);
    ~PagePrinter() override;

    // Takes over `view`, whose page has loaded, and prints it on
    // `printerName`. `done` is called later with the outcome; a failure has
    // then been reported in a warning naming the printer and the reason.
    void print(QWebEngineView *view, const QString &printerName,
               std::function<void(bool printed)> done);

    bool isPrinting() const { return !m_jobs.empty(); }

    // Lets the prints in hand finish, for up to `timeoutMs`; for an orderly exit.
    void finishPending(int timeoutMs);

signals:
    // A page has been taken on and is being printed.
    void started(const QString &printerName);
    // The last print in hand has finished.
    void idle();

private:
    struct Job;

    void render(int jobId);
    void finish(int jobId, const QString &failure);

    std::map<int, std::unique_ptr<Job>> m_jobs;
    int m_nextJobId = 1;
};
