/*
 * Helpers shared by the tests, most of them pairs that change something on construction and put it
 * back on destruction. ScratchHome points $HOME and $TMPDIR at its own folders,
 * EnvironmentOverride sets one variable, and SmallFileSystem mounts a tmpfs. WarningLog installs
 * one static Qt message handler that hands each line to the newest log through the activeLog
 * chain. runTool runs outside programs and reports their failures; the event generator, the PDF
 * readers and runCupsTool all go through it. waitUntil runs a local event loop, and CaptureFolder
 * uses it to watch for new *.pdf files in the capture folder.
 */
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <pwd.h>
#include <unistd.h>

namespace {

// pdftotext on a 75-page document, or the generator writing 50,000
// competitors, takes a while on a busy machine.
constexpr int ToolTimeoutMs = 300000;
// How often waitUntil checks its condition while the event loop runs.
constexpr int CheckEveryMs = 5;

// The newest WarningLog, which takes every line. Each log remembers the one before it, so logs
// must end in the reverse of the order they began for this to point back correctly.
WarningLog *activeLog = nullptr;

// Where every scratch home goes: the temporary folder the process started
// with, never the one of a scratch home that is current.
QString systemTemp()
{
    // Read once, on the first call. ScratchHome calls this before makeCurrent changes $TMPDIR, so
    // later scratch homes still go under the original temporary folder.
    static const QString path = QDir::tempPath();
    return path;
}

} // namespace

// QTemporaryDir replaces XXXXXX with random characters. The old $HOME and $TMPDIR are read here,
// before makeCurrent() replaces them.
ScratchHome::ScratchHome()
    : m_dir(systemTemp() + QStringLiteral("/vesk-scratch-XXXXXX")), m_oldHome(qgetenv("HOME")),
      m_oldTemp(qgetenv("TMPDIR"))
{
    QDir(m_dir.path()).mkpath(QStringLiteral("home"));
    QDir(m_dir.path()).mkpath(QStringLiteral("tmp"));
    makeCurrent();
}

ScratchHome::~ScratchHome()
{
    // Puts back the values read at construction; QTemporaryDir then removes the scratch folder
    // after this body ends.
    qputenv("HOME", m_oldHome);
    qputenv("TMPDIR", m_oldTemp);
}

void ScratchHome::makeCurrent() const
{
    qputenv("HOME", QFile::encodeName(home()));
    qputenv("TMPDIR", QFile::encodeName(temp()));
}

// `finished` goes out in QString::number's default format, so 0.5 becomes "0.5". --title is added
// only for a non-empty title.
bool ScratchHome::writeEvent(int competitors, int seed, double finished, const QString &title) const
{
    QStringList arguments{QStringLiteral(VESK_SOURCE_DIR "/scripts/make_event.py"),
                          QStringLiteral("--home"),
                          home(),
                          QStringLiteral("--competitors"),
                          QString::number(competitors),
                          QStringLiteral("--seed"),
                          QString::number(seed),
                          QStringLiteral("--finished"),
                          QString::number(finished)};
    if (!title.isEmpty())
        arguments << QStringLiteral("--title") << title;
    bool ok = false;
    runTool(QStringLiteral("python3"), arguments, &ok);
    return ok;
}

SmallFileSystem::SmallFileSystem(const QString &size)
{
    // QProcess::execute gives a negative value when mount cannot be started or crashes, so only
    // exit code 0 counts as mounted.
    m_mounted = QProcess::execute(QStringLiteral("mount"),
                                  {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                   QStringLiteral("-o"), QStringLiteral("size=") + size,
                                   QStringLiteral("tmpfs"), m_mountPoint.path()}) == 0;
}

SmallFileSystem::~SmallFileSystem()
{
    // Unmounts only what this object mounted; QTemporaryDir then removes the empty mount point.
    if (m_mounted)
        QProcess::execute(QStringLiteral("umount"), {m_mountPoint.path()});
}

bool SmallFileSystem::setReadOnly(bool readOnly) const
{
    // A remount changes only the access mode and keeps the files already on the file system.
    return QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"),
                                                       readOnly ? QStringLiteral("remount,ro")
                                                                : QStringLiteral("remount,rw"),
                                                       m_mountPoint.path()}) == 0;
}

bool SmallFileSystem::fill(qint64 leaveFree) const
{
    QFile filler(fillerPath());
    // Unbuffered, so that every chunk reaches the file system at once and the first write that
    // comes up short shows the file system is full.
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray chunk(BlockSize, 'x');
    // Keeps writing 4096-byte chunks until a write is short or fails; a "1m" tmpfs takes about 256
    // of them.
    while (filler.write(chunk) == chunk.size()) {
    }
    filler.close();
    // Rounds leaveFree up to whole blocks: leaveFree 5000 gives (5000+4095)/4096 = 2 blocks, so
    // 8192 bytes are freed. leaveFree 0 frees nothing. qMax stops the new size from going below
    // zero when the filler is smaller than what should be freed.
    const qint64 freed = (leaveFree + BlockSize - 1) / BlockSize * BlockSize;
    return QFile::resize(fillerPath(), qMax<qint64>(0, filler.size() - freed));
}

bool SmallFileSystem::empty() const
{
    // False when there is no filler to remove.
    return QFile::remove(fillerPath());
}

QString currentUserName()
{
    const struct passwd *entry = ::getpwuid(::geteuid());
    // When the user has no passwd entry, the numeric effective user id is used as text instead.
    return entry ? QFile::decodeName(entry->pw_name) : QString::number(::geteuid());
}

// Keeps the pointer `name`, not a copy of it, so the string must outlive the object.
EnvironmentOverride::EnvironmentOverride(const char *name, const QString &value)
    : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_oldValue(qgetenv(name))
{
    if (value.isEmpty())
        qunsetenv(name);
    else
        qputenv(name, QFile::encodeName(value));
}

EnvironmentOverride::~EnvironmentOverride()
{
    if (m_wasSet)
        qputenv(m_name, m_oldValue);
    else
        qunsetenv(m_name);
}

// qInstallMessageHandler returns the handler it replaces, and the destructor reinstalls that one.
WarningLog::WarningLog(Mode mode)
    : m_mode(mode), m_previousHandler(qInstallMessageHandler(&WarningLog::handle)),
      m_previousLog(activeLog)
{
    activeLog = this;
}

WarningLog::~WarningLog()
{
    activeLog = m_previousLog;
    qInstallMessageHandler(m_previousHandler);
}

void WarningLog::handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Every line goes to the newest log only; with no log active, the line is dropped.
    WarningLog *log = activeLog;
    if (!log)
        return;
    switch (log->m_mode) {
    case Mode::PassOn:
        // Keeps only the warnings, but passes every line on to the handler that was installed
        // before this log.
        if (type == QtWarningMsg)
            log->m_lines.append(text);
        if (log->m_previousHandler)
            log->m_previousHandler(type, context, text);
        break;
    case Mode::Whole:
        log->m_lines.append(type == QtWarningMsg ? text : QStringLiteral("not a warning: ") + text);
        break;
    case Mode::LastOnly:
        // Warnings, critical messages and fatal messages each replace the list, so it never holds
        // more than one line.
        if (type != QtDebugMsg && type != QtInfoMsg)
            log->m_lines = QStringList{text};
        break;
    }
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Stops at the first step that fails. WriteOnly empties an existing file before writing.
    return QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly) &&
           file.write(bytes) == bytes.size() && file.flush();
}

bool copyTree(const QString &from, const QString &to)
{
    // Only files are copied, so empty folders are not. QFile::copy does not overwrite a target
    // that already exists, and files copied before a failure are left in place.
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(path);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(path, target))
            return false;
    }
    return true;
}

void invokeSlot(QObject *object, const char *slot)
{
    if (!QMetaObject::invokeMethod(object, slot))
        qFatal("%s has no slot %s() to call", object->metaObject()->className(), slot);
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    // When the condition already holds, no event loop runs at all.
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        // Views are released with deleteLater; let that happen as it would
        // in the program's own loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The check runs after deferred deletes, so the condition sees objects that are already
        // gone.
        if (done())
            loop.quit();
    });
    check.start(CheckEveryMs);
    // A timer of the call's own: a single-shot one would outlive the call by
    // the whole timeout and, over many calls, pile up.
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The loop ends on success or on timeout; the final check below decides which it was.
    timeout.start(timeoutMs);
    loop.exec();
    return done();
}

QString runTool(const QString &program, const QStringList &arguments, bool *ok)
{
    QProcess process;
    // A program that cannot be started also makes waitForFinished return false, so `ok` becomes
    // false. A run that takes longer than ToolTimeoutMs counts as a failure too.
    process.start(program, arguments);
    *ok = process.waitForFinished(ToolTimeoutMs) && process.exitStatus() == QProcess::NormalExit &&
          process.exitCode() == 0;
    if (!*ok) {
        qWarning("%s failed: %s", qUtf8Printable(program),
                 process.readAllStandardError().constData());
        return QString();
    }
    // The output is decoded as UTF-8.
    return QString::fromUtf8(process.readAllStandardOutput());
}

int pdfPageCount(const QString &pdfPath)
{
    bool ok = false;
    const QString info = runTool(QStringLiteral("pdfinfo"), {pdfPath}, &ok);
    static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)$"),
                                          QRegularExpression::MultilineOption);
    // Reads the line "Pages: N". When pdfinfo runs but prints no such line, the result is 0, not
    // -1.
    return ok ? pages.match(info).captured(1).toInt() : -1;
}

QString pdfText(const QString &pdfPath)
{
    bool ok = false;
    // "-" sends the text to standard output. On failure the result is empty text.
    return runTool(QStringLiteral("pdftotext"),
                   {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdfPath, QStringLiteral("-")},
                   &ok)
        .simplified();
}

QVector<PdfPage> readPdfPages(const QString &pdfPath)
{
    bool ok = false;
    // -bbox prints each page as a page tag with its size, followed by one word tag per word with
    // its box.
    const QString boxes = runTool(QStringLiteral("pdftotext"),
                                  {QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                   QStringLiteral("-bbox"), pdfPath, QStringLiteral("-")},
                                  &ok);
    if (!ok)
        return {};
    // Pages end with a form feed.
    const QStringList drawn = runTool(QStringLiteral("pdftotext"),
                                      {QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                       QStringLiteral("-raw"), pdfPath, QStringLiteral("-")},
                                      &ok)
                                  .split(QLatin1Char('\f'));
    if (!ok)
        return {};
    static const QRegularExpression page(
        QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\""));
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QVector<PdfPage> pages;
    // The piece after the last closing page tag has no page header, so the size check skips it.
    for (const QString &part : boxes.split(QStringLiteral("</page>"))) {
        const QRegularExpressionMatch size = page.match(part);
        if (!size.hasMatch())
            continue;
        PdfPage read;
        read.width = size.captured(1).toDouble();
        read.height = size.captured(2).toDouble();
        for (const QRegularExpressionMatch &match : word.globalMatch(part)) {
            QString text = match.captured(5);
            // Turns the five XML entities back into the characters they stand for.
            text.replace(QLatin1String("&amp;"), QLatin1String("&"))
                .replace(QLatin1String("&lt;"), QLatin1String("<"))
                .replace(QLatin1String("&gt;"), QLatin1String(">"))
                .replace(QLatin1String("&quot;"), QLatin1String("\""))
                .replace(QLatin1String("&apos;"), QLatin1String("'"));
            read.words.append({text, match.captured(1).toDouble(), match.captured(2).toDouble(),
                               match.captured(3).toDouble(), match.captured(4).toDouble()});
        }
        // Pairs the nth page of boxes with the nth part split at form feeds; when there are fewer
        // parts, the drawn text is empty.
        read.drawnText = drawn.value(pages.size());
        pages.append(read);
    }
    return pages;
}

// Empty when the variable is not set, and then isAvailable() is false.
CaptureFolder::CaptureFolder() : m_path(qEnvironmentVariable("VESK_TEST_JOBS")) {}

QSet<QString> CaptureFolder::jobs() const
{
    // Only *.pdf files count, so anything else in the folder is ignored.
    const QStringList names =
        QDir(m_path).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    return QSet<QString>(names.begin(), names.end());
}

QString CaptureFolder::filePath(const QString &job) const
{
    return QDir(m_path).filePath(job);
}

QString CaptureFolder::waitForNewJob(const QSet<QString> &before, int timeoutMs) const
{
    // When several new jobs have appeared, whichever the set gives first is taken.
    QString job;
    waitUntil(
        [&] {
            const QSet<QString> fresh = jobs() - before;
            if (!fresh.isEmpty())
                job = filePath(*fresh.begin());
            return !job.isEmpty();
        },
        timeoutMs);
    return job;
}

QString jobQueue(const QString &job)
{
    // "Queue-12.pdf" gives "Queue". The greedy match keeps the earlier dashes, so "a-b-3.pdf"
    // gives "a-b". A name that does not match gives empty text.
    static const QRegularExpression pattern(QStringLiteral("^(.*)-\\d+\\.pdf$"));
    return pattern.match(job).captured(1);
}

bool runCupsTool(const QString &tool, const QStringList &arguments)
{
    bool ok = false;
    // The tool's output is thrown away, and only whether it succeeded is returned.
    runTool(tool, arguments, &ok);
    return ok;
}
