#pragma once

// What the window and printer tests share: a scratch home and temporary
// folder, competition data written by the event generator, the warning lines
// the program writes, and the jobs that reached the private print server.

#include "testsupport.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtMessageHandler>

// Points $HOME and $TMPDIR at fresh folders for its lifetime.
class ScratchHome
{
public:
    ScratchHome();
    ~ScratchHome();

    QString home() const { return m_dir.filePath(QStringLiteral("home")); }
    QString temp() const { return m_dir.filePath(QStringLiteral("tmp")); }
    QString reportFile() const { return m_dir.filePath(QStringLiteral("tmp/VeskPrinter.html")); }

    // Writes a competition under home()/Vesk; `finished` is the share of
    // competitors with a result so far. False, after a warning, when the
    // generator fails.
    bool writeEvent(int competitors, int seed, double finished,
                    const QString &title = QString()) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    QByteArray m_oldTemp;
};

// Collects every warning line written while it lives (and lets them through).
class WarningLog
{
public:
    WarningLog();
    ~WarningLog();

    QStringList lines() const { return m_lines; }
    int count(const QString &line) const { return int(m_lines.count(line)); }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text);

    QStringList m_lines;
    QtMessageHandler m_previous;
};

// The folder where the private print server's queues keep their jobs.
class CaptureFolder
{
public:
    CaptureFolder();

    bool isAvailable() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    QSet<QString> jobs() const;
    QString filePath(const QString &job) const;

    // Once the spooler holds no unfinished job, the jobs that arrived since
    // `before`; waits for at most `timeoutMs`.
    QStringList newJobsWhenIdle(const QSet<QString> &before, int timeoutMs = 60000) const;

private:
    QString m_path;
};

// The queue a captured job came from, taken from its file name.
QString JobQueue(const QString &job);

// Runs a CUPS command-line tool against the private server; false on failure.
bool RunCupsTool(const QString &tool, const QStringList &arguments);
