#pragma once

// What the tests and the benchmarks share: a scratch home and temporary
// folder with competition data written by the event generator, the warning
// lines the program writes, whole files read and written, named slots called
// with a check, waiting on the event loop, command-line tools run, a printed
// PDF read back, and the jobs that reached the private print server.

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>
#include <QtMessageHandler>

#include <functional>

class QObject;

// A home folder and a temporary folder of their own, side by side under the
// system's temporary folder. $HOME and $TMPDIR point at them from the start
// and, once it ends, at what they named before; the reader looks them up on
// every use, so makeCurrent() switches the program over to another scratch
// home.
class ScratchHome
{
public:
    ScratchHome();
    ~ScratchHome();
    ScratchHome(const ScratchHome &) = delete;
    ScratchHome &operator=(const ScratchHome &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    void makeCurrent() const;

    // The folder holding both, and room for more beside them.
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    QString home() const { return m_dir.filePath(QStringLiteral("home")); }
    QString temp() const { return m_dir.filePath(QStringLiteral("tmp")); }
    QString archive() const { return m_dir.filePath(QStringLiteral("home/Vesk/upload.zip")); }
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

// Sets an environment variable while it lives (an empty value unsets it),
// then gives it back the value it had, or unsets it again.
class EnvironmentOverride
{
public:
    EnvironmentOverride(const char *name, const QString &value);
    ~EnvironmentOverride();
    EnvironmentOverride(const EnvironmentOverride &) = delete;
    EnvironmentOverride &operator=(const EnvironmentOverride &) = delete;

private:
    const char *m_name;
    bool m_wasSet;
    QByteArray m_oldValue;
};

// A small file system of its own (tmpfs of `size`, "1m"), mounted for the
// object's lifetime; it can be made read-only or filled to the last byte.
// Mounting needs root and a kernel that lets this process mount: see
// isMounted().
class SmallFileSystem
{
public:
    explicit SmallFileSystem(const QString &size);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool isMounted() const { return m_mounted; }
    QString path() const { return m_mountPoint.path(); }

    bool setReadOnly(bool readOnly) const;

    // The file system's unit of space.
    static constexpr qint64 BlockSize = 4096;

    // Fills the file system, then frees the blocks that `leaveFree` bytes need.
    bool fill(qint64 leaveFree) const;
    bool empty() const;

private:
    QString fillerPath() const { return m_mountPoint.filePath(QStringLiteral(".filler")); }

    QTemporaryDir m_mountPoint;
    bool m_mounted = false;
};

// The name of the user this process runs as, as the work folder's name
// spells it.
QString currentUserName();

// Collects the lines written while it lives. Logs nest: the newest one
// takes the lines until it ends.
class WarningLog
{
public:
    enum class Mode
    {
        // Keeps the warning lines and lets every line through: the window
        // also writes its run history, as information lines.
        PassOn,
        // Keeps every line and lets none through; a line that is not a
        // warning is kept as "not a warning: ...", so that a test can compare
        // the whole output.
        Whole,
        // Lets none through and keeps only the last warning or error: the
        // benchmarks run thousands of times, and only a failure's reason
        // matters there.
        LastOnly,
    };

    explicit WarningLog(Mode mode = Mode::PassOn);
    ~WarningLog();
    WarningLog(const WarningLog &) = delete;
    WarningLog &operator=(const WarningLog &) = delete;

    QStringList lines() const { return m_lines; }
    int count(const QString &line) const { return int(m_lines.count(line)); }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text);

    Mode m_mode;
    QStringList m_lines;
    QtMessageHandler m_previousHandler;
    WarningLog *m_previousLog;
};

// The whole file, or "(missing)" when it cannot be read, so that a missing
// file never equals an empty one.
QByteArray readFile(const QString &path);
// Writes the whole file in place (an existing file keeps its identity),
// making its folder first; false when any of it fails.
bool writeFile(const QString &path, const QByteArray &bytes);
// Copies every file below `from` to the same place below `to`.
bool copyTree(const QString &from, const QString &to);

// Calls the slot `slot` of `object`, which takes no arguments; ends the
// program with a message naming the slot when there is no such slot, so that
// a renamed slot shows as that and not as a wait that never ends.
void invokeSlot(QObject *object, const char *slot);

// Runs the event loop until `done` holds or `timeoutMs` has passed; true when
// it holds. Unlike QTest::qWaitFor, which sleeps between rounds of events,
// this lets the print system's answers through as they come, so a print
// ends here as soon as in the program itself.
bool waitUntil(const std::function<bool()> &done, int timeoutMs);

// Runs a program to its end; its standard output, or an empty text with `ok`
// false after a warning naming the program and what it said.
QString runTool(const QString &program, const QStringList &arguments, bool *ok);

// The number of pages of a PDF as pdfinfo reads it; -1 when it cannot.
int pdfPageCount(const QString &pdfPath);

// The PDF's text, as pdftotext reads it, with every run of white space (a
// line wrapped on the page, too) as one blank.
QString pdfText(const QString &pdfPath);

// A printed PDF read back page by page: the paper in points, every word
// with its box (points, from the top left), and the page's text in the
// order it was drawn.
struct PdfWord
{
    QString text;
    double xMin = 0;
    double yMin = 0;
    double xMax = 0;
    double yMax = 0;

    double height() const { return yMax - yMin; }
};

struct PdfPage
{
    double width = 0;
    double height = 0;
    QVector<PdfWord> words;
    QString drawnText;
};

// Empty after a warning when the tools cannot read it.
QVector<PdfPage> readPdfPages(const QString &pdfPath);

// The folder where a queue of the private print server keeps each job it
// took, as a PDF file renamed into place once it is whole.
class CaptureFolder
{
public:
    // The folder named by $VESK_TEST_JOBS, which ctest sets.
    CaptureFolder();
    explicit CaptureFolder(const QString &path) : m_path(path) {}

    bool isAvailable() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    QSet<QString> jobs() const;
    QString filePath(const QString &job) const;

    // Once the spooler holds no unfinished job, the jobs that arrived since
    // `before`; waits for at most `timeoutMs`.
    QStringList newJobsWhenIdle(const QSet<QString> &before, int timeoutMs = 60000) const;
    // The path of a job that was not among `before`; empty after `timeoutMs`.
    QString waitForNewJob(const QSet<QString> &before, int timeoutMs) const;

private:
    QString m_path;
};

// The queue a captured job came from, taken from its file name.
QString jobQueue(const QString &job);

// Runs a CUPS command-line tool against the private server; false on failure.
bool runCupsTool(const QString &tool, const QStringList &arguments);

// A slow print system: a socket in front of the private print server's that
// holds back every answer for `delaySeconds` (scripts/slow-print-server.py).
// Clients reach it through socketPath(); it stops when the object ends.
class SlowPrintServer
{
public:
    explicit SlowPrintServer(double delaySeconds);
    ~SlowPrintServer();
    SlowPrintServer(const SlowPrintServer &) = delete;
    SlowPrintServer &operator=(const SlowPrintServer &) = delete;

    bool isRunning() const { return m_running; }
    QString socketPath() const { return m_folder.filePath(QStringLiteral("slow.sock")); }

private:
    QTemporaryDir m_folder;
    qint64 m_pid = 0;
    bool m_running = false;
};

// How a queue's capture device behaves (see scripts/capture-backend): it
// prints, fails every job, or takes a while over each.
enum class Device
{
    Works,
    Fails,
    Slow,
};
// False when the switch cannot be set.
bool setDevice(const QString &queue, Device device, int slowSeconds = 0);

// Our view of a job on the private server: its IPP job-state (3 pending ...
// 9 completed), 0 when the server does not know it.
int jobState(int jobId);
// The numbers of the jobs on `queue` not yet ended, oldest first.
QVector<int> activeJobs(const QString &queue);
