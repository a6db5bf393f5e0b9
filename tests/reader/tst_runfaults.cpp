// Report runs against files that change under them or are hostile: the
// upload archive rewritten between open and extraction; special files, huge
// files and endless lines where the results program's files should be; a
// temporary folder shared with other users; leftovers of earlier archives;
// two copies of the program running at once. Each case costs at most one
// failed run with a warning, ends at once, and the next good file prints.

#include "unzip.h"
#include "veskresultreader.h"
#include "workfolder.h"

#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString ArchivesFolder = QStringLiteral(VESK_TEST_ARCHIVES);
const QString SplitsName = QStringLiteral("Splits.csv");
const QByteArray PreviousSplits = "previous good file\r\n";
// How the splits file of every good fixture archive starts.
const QByteArray ExtractedSplitsStart = "Splits.csv;line 0;";

// writeFile() writes in place: the file keeps its identity, as when a
// program opens the archive for writing and rewrites it. This replaces the
// file by a new one under the same name, as a program does that writes a
// temporary file and renames it into place.
bool replace(const QString &path, const QByteArray &data)
{
    const QString partial = path + QStringLiteral(".partial");
    return writeFile(partial, data) && QFile::remove(path) && QFile::rename(partial, path);
}

// A run that waits on a FIFO or reads /dev/zero never returns: rather than
// hang, the test program ends with a message once the ceiling has passed.
class Watchdog
{
public:
    Watchdog(int seconds, const QString &what)
        : m_thread([this, seconds, name = what.toLocal8Bit()] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_ended.wait_for(lock, std::chrono::seconds(seconds),
                                    [this] { return m_stopped; })) {
                  std::fprintf(stderr, "FAIL! %s did not end within %d s\n", name.constData(),
                               seconds);
                  std::abort();
              }
          })
    {}
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopped = true;
        }
        m_ended.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_stopped = false;
    std::thread m_thread; // last: it uses the members above
};

// A generous ceiling: each of these runs takes milliseconds.
constexpr int CeilingSeconds = 10;

QByteArray le16(quint16 value)
{
    const char bytes[] = {char(value & 0xff), char(value >> 8)};
    return QByteArray(bytes, sizeof bytes);
}

QByteArray le32(quint32 value)
{
    return le16(quint16(value & 0xffff)) + le16(quint16(value >> 16));
}

// An archive of stored entries, as small as the case needs; a name ending
// in "/" is a folder.
QByteArray storedArchive(const QList<QPair<QByteArray, QByteArray>> &entries)
{
    QByteArray archive;
    QByteArray directory;
    for (const auto &[name, data] : entries) {
        const auto crc =
            quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
        const auto offset = quint32(archive.size());
        const QByteArray fields = le16(20) + le16(0) + le16(0) + le16(0) + le16(0x21) + le32(crc) +
                                  le32(quint32(data.size())) + le32(quint32(data.size())) +
                                  le16(quint16(name.size())) + le16(0);
        archive += QByteArray("PK\x03\x04") + fields + name + data;
        directory += QByteArray("PK\x01\x02") + le16(20) + fields + le16(0) + le16(0) + le16(0) +
                     le32(name.endsWith('/') ? 0x10 : 0) + le32(offset) + name;
    }
    const auto count = quint16(entries.size());
    return archive + directory + QByteArray("PK\x05\x06") + le16(0) + le16(0) + le16(count) +
           le16(count) + le32(quint32(directory.size())) + le32(quint32(archive.size())) + le16(0);
}

// A splits file with one competitor.
const QByteArray OneCompetitor =
    "Bib;Chip;Id;Surname\r\n"
    "1;2;3;Holm;Anna;5;6;7;8;9;10;41:02;0;13;14;HOK;16;17;W21E;19;;;;W21E;Normal;25;26;27;28;29;"
    "30;31;32;33;34;35;36;37;38;39;40;41;42;1\r\n";

} // namespace

class TestRunFaults : public QObject
{
    Q_OBJECT

public:
    enum Obstacle
    {
        Fifo,
        DevZero,
        LargeSparseFile,
        EndlessLine,
    };
    Q_ENUM(Obstacle)

    enum Planted
    {
        FolderOthersCanEnter,
        LinkToAFolder,
        PlainFile,
        OtherUsersFolder,
    };
    Q_ENUM(Planted)

    // Where a run may work instead when the private folder's name is taken.
    enum class Fallback
    {
        RuntimeFolder, // $XDG_RUNTIME_DIR
        CacheFolder,   // no $XDG_RUNTIME_DIR: the user's cache folder
        None,          // neither can be had
    };
    Q_ENUM(Fallback)

    // What becomes of the archive between reading its directory and
    // extracting it.
    enum class Change
    {
        Empty,   // emptied in place
        Cut,     // cut short in place, inside the data
        Rewrite, // rewritten in place with another archive
        Alter,   // rewritten in place, same layout, other data
        Replace, // a new file renamed into its place
    };
    Q_ENUM(Change)

private:
    std::optional<ScratchHome> m_scratch;
    QString m_home;
    QString m_temp;
    QString m_eventData;

    QString vesk(const QString &name) const { return m_home + QStringLiteral("/Vesk/") + name; }
    QString temp(const QString &name) const { return m_temp + QLatin1Char('/') + name; }
    bool restoreFromEvent(const QString &name) const;

private slots:
    void initTestCase();
    void init();

    void archiveChangedBetweenOpenAndExtract_data();
    void archiveChangedBetweenOpenAndExtract();

    void hostileInput_data();
    void hostileInput();
    void longCompetitionLineIsQuotedInPart();
    void sharedTemporaryFolder();
    void unsafeWorkFolder_data();
    void unsafeWorkFolder();
    void leftoversOfAnEarlierArchive_data();
    void leftoversOfAnEarlierArchive();
    void twoCopies();
};

// Every case below starts from a good event: $HOME holds its Vesk folder,
// $TMPDIR a fresh folder of our own.
void TestRunFaults::initTestCase()
{
    m_eventData = QFINDTESTDATA("../data/event");
    QVERIFY(!m_eventData.isEmpty());
}

void TestRunFaults::init()
{
    // The last case's scratch home goes first, and with it its $TMPDIR.
    m_scratch.reset();
    m_scratch.emplace();
    QVERIFY(m_scratch->isValid());
    m_home = m_scratch->home();
    m_temp = m_scratch->temp();
    QVERIFY(copyTree(m_eventData + QStringLiteral("/home"), m_home));
}

bool TestRunFaults::restoreFromEvent(const QString &name) const
{
    const QString path = vesk(name);
    QFile::remove(path);
    return QFile::copy(m_eventData + QStringLiteral("/home/Vesk/") + name, path);
}

void TestRunFaults::archiveChangedBetweenOpenAndExtract_data()
{
    QTest::addColumn<QString>("opened");
    QTest::addColumn<Change>("change");
    QTest::addColumn<int>("expectedCode");

    // The directory was read from the old bytes; what is read next no longer
    // matches it.
    QTest::newRow("emptied in place")
        << QStringLiteral("deflate.zip") << Change::Empty << int(UnZip::ReadFailed);
    QTest::newRow("cut in place inside the data")
        << QStringLiteral("deflate.zip") << Change::Cut << int(UnZip::ReadFailed);
    QTest::newRow("rewritten in place, other layout")
        << QStringLiteral("deflate.zip") << Change::Rewrite << int(UnZip::HeaderConsistencyError);
    QTest::newRow("rewritten in place, same layout, other data")
        << QStringLiteral("stored.zip") << Change::Alter << int(UnZip::Corrupted);
    // A new file under the old name: the open archive is still the old one,
    // read whole and consistent.
    QTest::newRow("replaced by a new file")
        << QStringLiteral("deflate.zip") << Change::Replace << int(UnZip::Ok);
}

void TestRunFaults::archiveChangedBetweenOpenAndExtract()
{
    QFETCH(QString, opened);
    QFETCH(Change, change);
    QFETCH(int, expectedCode);

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString archivePath = scratch.filePath(QStringLiteral("upload.zip"));
    const QString destination = scratch.filePath(QStringLiteral("tmp"));
    const QString splitsPath = destination + QLatin1Char('/') + SplitsName;
    QVERIFY(QDir().mkpath(destination));
    QVERIFY(writeFile(splitsPath, PreviousSplits));

    const QByteArray original = readFile(ArchivesFolder + QLatin1Char('/') + opened);
    const QByteArray stored = readFile(ArchivesFolder + QStringLiteral("/stored.zip"));
    const QByteArray empty = readFile(ArchivesFolder + QStringLiteral("/empty.zip"));
    QVERIFY(original.startsWith("PK") && stored.startsWith("PK") && empty.startsWith("PK"));
    QVERIFY(writeFile(archivePath, original));

    {
        UnZip unzip;
        QCOMPARE(unzip.openArchive(archivePath), int(UnZip::Ok));
        switch (change) {
        case Change::Empty:
            QVERIFY(QFile::resize(archivePath, 0));
            break;
        case Change::Cut:
            QVERIFY(QFile::resize(archivePath, original.size() / 3));
            break;
        case Change::Rewrite:
            QVERIFY(writeFile(archivePath, stored));
            break;
        case Change::Alter:
            QVERIFY(writeFile(archivePath, QByteArray(original).replace("line 7", "line 8")));
            break;
        case Change::Replace:
            QVERIFY(replace(archivePath, empty));
            break;
        }

        QCOMPARE(unzip.extractAll(destination, UnZip::ExtractPaths), expectedCode);
    }
    if (expectedCode == UnZip::Ok) {
        // Extracted from the archive as it was opened, not from its successor.
        QVERIFY(readFile(splitsPath) != PreviousSplits);
        QVERIFY(readFile(splitsPath).startsWith(ExtractedSplitsStart));
    } else {
        QCOMPARE(readFile(splitsPath), PreviousSplits);
    }
    QCOMPARE(QDir(destination).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{SplitsName});

    // The next run, on the archive as it now is whole again, succeeds.
    QVERIFY(replace(archivePath, original));
    UnZip nextRun;
    QCOMPARE(nextRun.openArchive(archivePath), int(UnZip::Ok));
    QCOMPARE(nextRun.extractAll(destination, UnZip::ExtractPaths), int(UnZip::Ok));
    QVERIFY(readFile(splitsPath).startsWith(ExtractedSplitsStart));
}

void TestRunFaults::hostileInput_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("stepWarning");

    const QString index = QStringLiteral("Vesk.csv");
    const QString header = QStringLiteral("Spring Cup 2024/Competition.csv");
    const QString archive = QStringLiteral("upload.zip");
    const QString step1 = QStringLiteral("GetVeskComp failed");
    const QString step2 = QStringLiteral("ReadComp failed");
    const QString step3 = QStringLiteral("ReadData failed");
    const QString fifo = QStringLiteral("it is a FIFO, not a regular file");
    const QString device = QStringLiteral("it is a character device, not a regular file");
    const QString huge = QStringLiteral("it holds 209715200 bytes, more than the bound of %1");
    const QString endless = QStringLiteral("its first line is longer than 64 KiB");

    // Opening a FIFO for reading waits for a writer, on the window's thread.
    QTest::newRow("FIFO at Vesk.csv") << index << Fifo << fifo << step1;
    QTest::newRow("FIFO at Competition.csv") << header << Fifo << fifo << step2;
    QTest::newRow("FIFO at upload.zip") << archive << Fifo << fifo << step3;
    // A device that never ends.
    QTest::newRow("/dev/zero at Vesk.csv") << index << DevZero << device << step1;
    QTest::newRow("/dev/zero at Competition.csv") << header << DevZero << device << step2;
    QTest::newRow("/dev/zero at upload.zip") << archive << DevZero << device << step3;
    // 200 MB in one line without a line end.
    QTest::newRow("200 MB Vesk.csv")
        << index << LargeSparseFile << huge.arg(QStringLiteral("16 MiB")) << step1;
    QTest::newRow("200 MB Competition.csv")
        << header << LargeSparseFile << huge.arg(QStringLiteral("16 MiB")) << step2;
    QTest::newRow("200 MB upload.zip")
        << archive << LargeSparseFile << huge.arg(QStringLiteral("128 MiB")) << step3;
    // Within the size bound, but one line of 1 MiB.
    QTest::newRow("endless first line of Vesk.csv") << index << EndlessLine << endless << step1;
    QTest::newRow("endless first line of Competition.csv")
        << header << EndlessLine << endless << step2;
}

void TestRunFaults::hostileInput()
{
    QFETCH(QString, file);
    QFETCH(Obstacle, obstacle);
    QFETCH(QString, reason);
    QFETCH(QString, stepWarning);
    const QString path = vesk(file);
    QVERIFY(QFile::remove(path));
    switch (obstacle) {
    case Fifo:
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        break;
    case DevZero:
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        break;
    case LargeSparseFile:
        QVERIFY(writeFile(path, "3;Title;"));
        QVERIFY(QFile::resize(path, 200 * 1024 * 1024));
        break;
    case EndlessLine:
        QVERIFY(writeFile(path, QByteArray(1024 * 1024, 'x')));
        break;
    }

    {
        CVeskResultReader reader;
        WarningLog log(WarningLog::Mode::Whole);
        QElapsedTimer timer;
        timer.start();
        {
            Watchdog watchdog(CeilingSeconds, QStringLiteral("A run on %1").arg(path));
            QVERIFY(!reader.CreateReport(false));
        }
        QVERIFY(timer.elapsed() < CeilingSeconds * 1000);
        QStringList lines = log.lines();
        lines.removeIf([](const QString &line) {
            return line.startsWith(QLatin1String("Competition Data is"));
        });
        QCOMPARE(lines, QStringList({QStringLiteral("Refusing \"%1\": %2").arg(path, reason),
                                     stepWarning}));
        QCOMPARE(reader.problem().kind, ReportProblem::Kind::InputRefused);
        QCOMPARE(reader.problem().file, path);
        QCOMPARE(reader.problem().detail, reason);
    }

    // Once the results program writes a good file again, the next run prints.
    QVERIFY(restoreFromEvent(file));
    CVeskResultReader next;
    QVERIFY(next.CreateReport(false));
    QCOMPARE(next.problem().kind, ReportProblem::Kind::None);
}

// The line is shown at every run: a long one costs a short log line.
void TestRunFaults::longCompetitionLineIsQuotedInPart()
{
    QByteArray line = "3;\"" + QByteArray(5000, 'T') + "\"";
    for (int field = 2; field < 32; ++field)
        line += ";" + QByteArray::number(field);
    QVERIFY(writeFile(vesk(QStringLiteral("Spring Cup 2024/Competition.csv")), line + "\r\n"));

    CVeskResultReader reader;
    WarningLog log(WarningLog::Mode::Whole);
    QVERIFY(!reader.CreateReport(false)); // the splits file "31.csv" is not in the archive
    const QString quoted =
        QStringLiteral("Competition Data is \"3;\\\"%1\" ... (%2 characters in all)")
            .arg(QString(197, QLatin1Char('T')))
            .arg(line.size());
    QCOMPARE(log.lines().first(), quoted);
    QCOMPARE(reader.competitionTitle(), QString(5000, QLatin1Char('T')));
}

// In a temporary folder every user can write to, the program works in a
// folder of its own that only its user can enter; what another user leaves
// at the report file's name in the shared folder does not matter.
void TestRunFaults::sharedTemporaryFolder()
{
    QVERIFY(QDir().mkpath(temp(QStringLiteral("VeskPrinter.html"))));
    QCOMPARE(::chmod(QFile::encodeName(m_temp).constData(), 01777), 0);
    const QString privateFolder = temp(QStringLiteral("vesk-printer-") + currentUserName());

    for (int run = 0; run < 2; ++run) {
        CVeskResultReader reader;
        QVERIFY(reader.CreateReport(true));
        QCOMPARE(reader.m_url,
                 QUrl::fromLocalFile(privateFolder + QStringLiteral("/VeskPrinter.html")));
        QFile report(privateFolder + QStringLiteral("/VeskPrinter.html"));
        QFile expected(m_eventData + QStringLiteral("/expected-narrow.html"));
        QVERIFY(report.open(QIODevice::ReadOnly) && expected.open(QIODevice::ReadOnly));
        QCOMPARE(report.readAll(), expected.readAll());
    }
    struct stat status;
    QCOMPARE(::lstat(QFile::encodeName(privateFolder).constData(), &status), 0);
    QVERIFY(S_ISDIR(status.st_mode));
    QCOMPARE(status.st_mode & 07777, mode_t(0700));
    QCOMPARE(status.st_uid, ::geteuid());
    const QStringList left =
        QDir(m_temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QCOMPARE(QSet<QString>(left.cbegin(), left.cend()),
             QSet<QString>({QStringLiteral("VeskPrinter.html"),
                            QStringLiteral("vesk-printer-") + currentUserName()}));
}

void TestRunFaults::unsafeWorkFolder_data()
{
    QTest::addColumn<Planted>("planted");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<Fallback>("fallback");

    QTest::newRow("a folder others can enter")
        << FolderOthersCanEnter
        << QStringLiteral("other users can reach it (mode 0755, 0700 needed)")
        << Fallback::RuntimeFolder;
    QTest::newRow("a link to a folder")
        << LinkToAFolder << QStringLiteral("it is a link") << Fallback::RuntimeFolder;
    QTest::newRow("a file") << PlainFile << QStringLiteral("it is not a folder")
                            << Fallback::RuntimeFolder;
    QTest::newRow("another user's folder")
        << OtherUsersFolder << QStringLiteral("it belongs to another user (user id 65534)")
        << Fallback::RuntimeFolder;
    QTest::newRow("a link, no runtime folder")
        << LinkToAFolder << QStringLiteral("it is a link") << Fallback::CacheFolder;
    QTest::newRow("a link, nowhere else")
        << LinkToAFolder << QStringLiteral("it is a link") << Fallback::None;
}

// Another user got to the private folder's name first: the run writes
// nothing there and works on in a folder of the user's own, which it names;
// with no such folder to be had it refuses, and runs again once the name is
// free.
void TestRunFaults::unsafeWorkFolder()
{
    QFETCH(Planted, planted);
    QFETCH(QString, reason);
    QFETCH(Fallback, fallback);
    QCOMPARE(::chmod(QFile::encodeName(m_temp).constData(), 01777), 0);
    const QString privateFolder = temp(QStringLiteral("vesk-printer-") + currentUserName());
    const QByteArray privatePath = QFile::encodeName(privateFolder);
    const QString elsewhere = m_scratch->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    switch (planted) {
    case FolderOthersCanEnter:
        QCOMPARE(::mkdir(privatePath.constData(), 0755), 0);
        QCOMPARE(::chmod(privatePath.constData(), 0755), 0);
        break;
    case LinkToAFolder:
        QVERIFY(QFile::link(elsewhere, privateFolder));
        break;
    case PlainFile:
        QVERIFY(writeFile(privateFolder, "planted"));
        break;
    case OtherUsersFolder:
        if (::geteuid() != 0)
            QSKIP("only root can make a folder that belongs to another user");
        QCOMPARE(::mkdir(privatePath.constData(), 0700), 0);
        QCOMPARE(::chown(privatePath.constData(), 65534, 65534), 0);
        break;
    }

    const QString runtime = m_scratch->filePath(QStringLiteral("runtime"));
    const QString cache = m_scratch->filePath(QStringLiteral("cache"));
    const EnvironmentOverride runtimeVariable(
        "XDG_RUNTIME_DIR", fallback == Fallback::RuntimeFolder ? runtime : QString());
    // A cache folder below a file cannot be made.
    const EnvironmentOverride cacheVariable(
        "XDG_CACHE_HOME",
        fallback == Fallback::None ? m_scratch->filePath(QStringLiteral("a-file/cache")) : cache);
    QVERIFY(writeFile(m_scratch->filePath(QStringLiteral("a-file")), "not a folder"));
    QCOMPARE(::mkdir(QFile::encodeName(runtime).constData(), 0700), 0);

    QString workFolder;
    switch (fallback) {
    case Fallback::RuntimeFolder:
        workFolder = runtime + QStringLiteral("/vesk-printer");
        break;
    case Fallback::CacheFolder:
        workFolder = cache + QStringLiteral("/vesk-printer");
        break;
    case Fallback::None:
        break;
    }

    CVeskResultReader reader;
    if (workFolder.isEmpty()) {
        WarningLog log(WarningLog::Mode::Whole);
        QVERIFY(!reader.CreateReport(false));
        const QStringList lines = log.lines();
        QCOMPARE(
            lines.mid(1),
            QStringList({QStringLiteral("Refusing work folder %1: %2").arg(privateFolder, reason),
                         QStringLiteral("ReadData failed")}));
        QCOMPARE(reader.problem().kind, ReportProblem::Kind::NoWorkFolder);
    } else {
        QVERIFY(reader.CreateReport(false));
        QCOMPARE(reader.m_url.toLocalFile(), workFolder + QStringLiteral("/VeskPrinter.html"));
        QString problem;
        QString note;
        QCOMPARE(WorkFolder::locate(&problem, &note), workFolder);
        QCOMPARE(note, QStringLiteral("Working in %1, as %2 cannot be used: %3")
                           .arg(workFolder, privateFolder, reason));
        QFileInfo made(workFolder);
        QCOMPARE(made.permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFileDevice::Permissions());
    }
    QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    if (QFileInfo(privateFolder).isDir() && !QFileInfo(privateFolder).isSymLink())
        QVERIFY(QDir(privateFolder).removeRecursively());
    else
        QVERIFY(QFile::remove(privateFolder));
    CVeskResultReader next;
    QVERIFY(next.CreateReport(false));
    QCOMPARE(next.m_url.toLocalFile(), privateFolder + QStringLiteral("/VeskPrinter.html"));
}

void TestRunFaults::leftoversOfAnEarlierArchive_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("warning");

    QTest::newRow("a folder named like the report file")
        << storedArchive({{"VeskPrinter.html/", {}}, {"springcup.csv", OneCompetitor}}) << true
        << QString();
    QTest::newRow("a folder named like the splits file")
        << storedArchive({{"springcup.csv/", {}}}) << false
        << QStringLiteral("Refusing splits file \"springcup.csv\" aka \"%1\": it is a folder, not "
                          "a regular file");
    QTest::newRow("a folder inside a folder named like the splits file")
        << storedArchive({{"springcup.csv/sub/", {}}, {"springcup.csv/sub/x", "x"}}) << false
        << QStringLiteral("Refusing splits file \"springcup.csv\" aka \"%1\": it is a folder, not "
                          "a regular file");
}

// Whatever an archive held, the next good archive prints again.
void TestRunFaults::leftoversOfAnEarlierArchive()
{
    QFETCH(QByteArray, archive);
    QFETCH(bool, ok);
    QFETCH(QString, warning);
    const QByteArray good = readFile(vesk(QStringLiteral("upload.zip")));
    QVERIFY(good.startsWith("PK"));
    QVERIFY(writeFile(vesk(QStringLiteral("upload.zip")), archive));

    {
        CVeskResultReader reader;
        WarningLog log(WarningLog::Mode::Whole);
        QCOMPARE(reader.CreateReport(false), ok);
        if (!ok) {
            const QString splits = temp(QStringLiteral("VeskPrinter-export/springcup.csv"));
            QCOMPARE(log.lines().mid(1),
                     QStringList({warning.arg(splits), QStringLiteral("ReadData failed")}));
            QCOMPARE(reader.problem().kind, ReportProblem::Kind::InputRefused);
        }
    }
    for (int run = 0; run < 2; ++run) {
        QVERIFY(writeFile(vesk(QStringLiteral("upload.zip")), good));
        CVeskResultReader next;
        QVERIFY(next.CreateReport(false));
        QCOMPARE(next.m_url, QUrl::fromLocalFile(temp(QStringLiteral("VeskPrinter.html"))));
        // Only what the good archive holds is left to read.
        QCOMPARE(QDir(temp(QStringLiteral("VeskPrinter-export")))
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("springcup.csv")});
    }
}

// Two copies of the program, one per printer: each works in files of its
// own, so neither prints the other's page.
void TestRunFaults::twoCopies()
{
    auto first = std::make_unique<CopySlot>();
    CopySlot second;
    QCOMPARE(first->copyNumber(), 1);
    QCOMPARE(first->folder(), m_temp);
    QCOMPARE(second.copyNumber(), 2);
    const QString secondFolder = temp(QStringLiteral("VeskPrinter-copy-2"));
    QCOMPARE(second.folder(), secondFolder);
    QCOMPARE(QFileInfo(secondFolder).permissions() &
                 ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser | QFile::ReadOwner |
                   QFile::WriteOwner | QFile::ExeOwner),
             QFileDevice::Permissions());

    const QByteArray narrow = readFile(m_eventData + QStringLiteral("/expected-narrow.html"));
    const QByteArray wide = readFile(m_eventData + QStringLiteral("/expected-wide.html"));
    const QString firstReport = temp(QStringLiteral("VeskPrinter.html"));
    const QString secondReport = secondFolder + QStringLiteral("/VeskPrinter.html");

    CVeskResultReader firstRun;
    firstRun.setWorkFolder(first->folder());
    QVERIFY(firstRun.CreateReport(true));
    CVeskResultReader secondRun;
    secondRun.setWorkFolder(second.folder());
    QVERIFY(secondRun.CreateReport(false));
    CVeskResultReader firstAgain;
    firstAgain.setWorkFolder(first->folder());
    QVERIFY(firstAgain.CreateReport(true));

    QCOMPARE(firstAgain.m_url, QUrl::fromLocalFile(firstReport));
    QCOMPARE(secondRun.m_url, QUrl::fromLocalFile(secondReport));
    QCOMPARE(readFile(firstReport), narrow);
    QCOMPARE(readFile(secondReport), wide);

    // A copy that ends frees its slot for the next one to start.
    first.reset();
    CopySlot third;
    QCOMPARE(third.copyNumber(), 1);
    QCOMPARE(third.folder(), m_temp);
}

QTEST_GUILESS_MAIN(TestRunFaults)
#include "tst_runfaults.moc"
