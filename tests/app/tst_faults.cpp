// Faults that come and go while the program runs through an event: the
// results program's files changing or missing, the temporary folder read-only
// or full, the printer stopped, refusing jobs or removed. One window lives
// through all of them; each fault makes its runs fail with a warning that
// says why, keeps the last report file as it was and prints nothing, and the
// first run once the fault is gone prints the results as they then are.

#include "mainwindow.h"
#include "pageprinter.h"
#include "printcycle.h"
#include "windowsettings.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>

#include <optional>

#include "testsupport.h"

namespace {

// A queue of the faults' own, so that removing it disturbs no other test.
const QString Queue = QStringLiteral("Vesk_Faults");
const int Competitors = 40;
const int Seed = 29;
const int WaitMs = 60000;
// Larger than the archive, its splits file and two report files together.
const QString TinyFolderSize = QStringLiteral("1m");

QStringList addQueueArguments()
{
    return {QStringLiteral("-p"), Queue, QStringLiteral("-E"), QStringLiteral("-v"),
            QStringLiteral("capture:") + CaptureFolder().path()};
}

// The competition header the index file names, as the results program keeps it.
QString competitionFile(const QString &home)
{
    const QByteArray index = readFile(home + QStringLiteral("/Vesk/Vesk.csv"));
    const QString folder = QString::fromLatin1(index.left(index.indexOf(',')));
    return home + QStringLiteral("/Vesk/") + folder + QStringLiteral("/Competition.csv");
}

// The size of the first entry of a ZIP archive once extracted, from its
// local header (the results program's archives give it there).
qint64 extractedSize(const QString &archive)
{
    const QByteArray bytes = readFile(archive);
    constexpr int UncompressedSizeOffset = 22;
    if (bytes.size() < UncompressedSizeOffset + 4)
        return 0;
    return qFromLittleEndian<quint32>(bytes.constData() + UncompressedSizeOffset);
}

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT

public:
    // What becomes of the upload archive.
    enum class Damage
    {
        Missing,
        Emptied,
        CutShort,
        Overwritten, // with text that is no archive
    };
    Q_ENUM(Damage)

    // What is wrong with the temporary folder, on a small file system.
    enum class TempFault
    {
        Gone,
        ReadOnly,
        Full,
        RoomForPartOfTheSplits,
        RoomForTheSplitsOnly, // and not for a report file after them
    };
    Q_ENUM(TempFault)

private slots:
    void initTestCase();
    void cleanupTestCase();

    void archiveDamaged_data();
    void archiveDamaged();
    void competitionFileMissingForAWhile_data();
    void competitionFileMissingForAWhile();
    void temporaryFolderUnusable_data();
    void temporaryFolderUnusable();
    void printerUnavailable_data();
    void printerUnavailable();

private:
    // New results come in: a competition of the same competitors, more of
    // them finished, under a title that tells this change from the others.
    bool newResults();
    enum class ReportFile
    {
        Kept,
        Rewritten
    };
    // Runs the report now, as "Print Now" does; true when the run failed
    // with `warning`, left no partial file and printed nothing, and, unless
    // only the print failed, kept the last report file as it was.
    bool runFailsWith(const QString &warning, ReportFile reportFile = ReportFile::Kept);
    // Runs the report now; true when exactly one page came out, on our
    // queue, showing the newest results.
    bool runPrintsNewResults();

    CaptureFolder m_jobs;
    std::optional<ScratchHome> m_scratch;
    std::optional<WarningLog> m_log;
    std::optional<MainWindow> m_window;
    int m_changes = 0;
};

void TestFaults::initTestCase()
{
    QVERIFY2(m_jobs.isAvailable(), "run through ctest, which starts the private print server");
    // The window lists the printers there are when it opens.
    QVERIFY(runCupsTool(QStringLiteral("lpadmin"), addQueueArguments()));
    m_scratch.emplace();
    m_log.emplace();
    // Periodic printing left on by an earlier run would print at once.
    WindowSettings::clear();
    m_window.emplace();
    m_window->findChild<QComboBox *>(QStringLiteral("comboBoxPrinter"))->setCurrentText(Queue);
    QCOMPARE(m_window->findChild<QComboBox *>(QStringLiteral("comboBoxPrinter"))->currentText(),
             Queue);
    // No periodic run comes between the test's own.
    m_window->findChild<QSpinBox *>(QStringLiteral("spinBoxInterval"))->setValue(99);

    QVERIFY(newResults());
    QVERIFY(runPrintsNewResults());
}

void TestFaults::cleanupTestCase()
{
    m_window.reset();
    m_log.reset();
    m_scratch.reset();
    runCupsTool(QStringLiteral("lpadmin"), {QStringLiteral("-x"), Queue});
}

bool TestFaults::newResults()
{
    ++m_changes;
    return m_scratch->writeEvent(Competitors, Seed, qMin(1.0, 0.1 * m_changes),
                                 QStringLiteral("Faults Cup %1").arg(m_changes));
}

bool TestFaults::runFailsWith(const QString &warning, ReportFile reportFile)
{
    // Empty while the temporary folder is gone.
    const QString tempPath = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    const QDir temp(tempPath);
    const QString reportPath = temp.filePath(QStringLiteral("VeskPrinter.html"));
    const QByteArray lastReport = readFile(reportPath);
    const QSet<QString> before = m_jobs.jobs();
    const int seen = m_log->count(warning);
    auto *printer = m_window->printCycle()->findChild<PagePrinter *>();
    QSignalSpy idle(printer, &PagePrinter::idle);

    invokeSlot(&*m_window, "printPage");
    // A print that fails says so only once the page is in hand.
    if (!waitUntil([&] { return m_log->count(warning) > seen; }, WaitMs)) {
        qWarning() << "no warning" << warning << "in" << m_log->lines();
        return false;
    }
    if (printer->isPrinting() && !idle.wait(WaitMs))
        return false;
    if (reportFile == ReportFile::Kept && readFile(reportPath) != lastReport) {
        qWarning() << "the last report file changed";
        return false;
    }
    // Nothing half-written left behind: only whole files under their names.
    QStringList left = tempPath.isEmpty()
                           ? QStringList()
                           : temp.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // The archive is extracted into a folder of its own.
    if (left.removeAll(QStringLiteral("VeskPrinter-export")) > 0)
        left += QDir(temp.filePath(QStringLiteral("VeskPrinter-export")))
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &entry : left) {
        // The window's copy slot holds a lock file for its whole life.
        if (entry.startsWith(QLatin1String("VeskPrinter-copy-")) &&
            entry.endsWith(QLatin1String(".lock")))
            continue;
        if (entry != QLatin1String("VeskPrinter.html") && !entry.endsWith(QLatin1String(".csv"))) {
            qWarning() << "left in the temporary folder:" << entry;
            return false;
        }
    }
    const QStringList printed = m_jobs.newJobsWhenIdle(before);
    if (!printed.isEmpty()) {
        qWarning() << "printed" << printed;
        return false;
    }
    return true;
}

bool TestFaults::runPrintsNewResults()
{
    const QSet<QString> before = m_jobs.jobs();
    QSignalSpy idle(m_window->printCycle()->findChild<PagePrinter *>(), &PagePrinter::idle);
    invokeSlot(&*m_window, "printPage");
    if (!idle.wait(WaitMs))
        return false;
    const QStringList printed = m_jobs.newJobsWhenIdle(before);
    if (printed.size() != 1 || jobQueue(printed.first()) != Queue) {
        qWarning() << "expected one page on" << Queue << "found" << printed << m_log->lines();
        return false;
    }
    const QString text = pdfText(m_jobs.filePath(printed.first()));
    if (!text.contains(QStringLiteral("Faults Cup %1").arg(m_changes))) {
        qWarning() << "not the newest results:" << text.left(200);
        return false;
    }
    return true;
}

void TestFaults::archiveDamaged_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("warning");

    QTest::newRow("missing") << Damage::Missing << QStringLiteral("UnZip::openArchive failed (8)");
    QTest::newRow("emptied") << Damage::Emptied << QStringLiteral("UnZip::openArchive failed (14)");
    QTest::newRow("cut short") << Damage::CutShort
                               << QStringLiteral("UnZip::openArchive failed (14)");
    QTest::newRow("overwritten") << Damage::Overwritten
                                 << QStringLiteral("UnZip::openArchive failed (14)");
}

void TestFaults::archiveDamaged()
{
    QFETCH(Damage, damage);
    QFETCH(QString, warning);

    QVERIFY(newResults());
    const QString archive = m_scratch->home() + QStringLiteral("/Vesk/upload.zip");
    const QByteArray whole = readFile(archive);
    QFile file(archive);
    switch (damage) {
    case Damage::Missing:
        QVERIFY(file.remove());
        break;
    case Damage::Emptied:
        QVERIFY(file.resize(0));
        break;
    case Damage::CutShort:
        QVERIFY(file.resize(whole.size() / 2));
        break;
    case Damage::Overwritten:
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not an archive\r\n") > 0);
        break;
    }
    file.close();

    QVERIFY(runFailsWith(warning));
    QCOMPARE(m_log->lines().constLast(), QStringLiteral("ReadData failed"));

    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(whole) == whole.size());
    file.close();
    QVERIFY(runPrintsNewResults());
}

void TestFaults::competitionFileMissingForAWhile_data()
{
    QTest::addColumn<bool>("index");
    QTest::addColumn<QString>("warning");

    QTest::newRow("index") << true << "GetVeskComp failed";
    QTest::newRow("header") << false << "ReadComp failed";
}

void TestFaults::competitionFileMissingForAWhile()
{
    QFETCH(bool, index);
    QFETCH(QString, warning);

    QVERIFY(newResults());
    const QString file = index ? m_scratch->home() + QStringLiteral("/Vesk/Vesk.csv")
                               : competitionFile(m_scratch->home());
    const QString away = file + QStringLiteral(".away");
    QVERIFY(QFile::rename(file, away));
    for (int run = 0; run < 2; ++run)
        QVERIFY(runFailsWith(warning));
    QVERIFY(QFile::rename(away, file));
    QVERIFY(runPrintsNewResults());
}

void TestFaults::temporaryFolderUnusable_data()
{
    QTest::addColumn<TempFault>("fault");
    QTest::addColumn<QString>("warning");

    QTest::newRow("gone") << TempFault::Gone
                          << QStringLiteral("The temporary folder does not exist");
    QTest::newRow("read-only") << TempFault::ReadOnly
                               << QStringLiteral("Cannot empty folder \"%1/VeskPrinter-export\": "
                                                 "what an earlier run extracted cannot be removed");
    QTest::newRow("full") << TempFault::Full << QStringLiteral("WriteData failed");
    QTest::newRow("room for part of the splits file")
        << TempFault::RoomForPartOfTheSplits << QStringLiteral("UnZip::extractAll failed (10)");
    QTest::newRow("room for the splits file only")
        << TempFault::RoomForTheSplitsOnly << QStringLiteral("WriteData failed");
}

void TestFaults::temporaryFolderUnusable()
{
    QFETCH(TempFault, fault);
    QFETCH(QString, warning);

    const SmallFileSystem tiny(TinyFolderSize);
    if (!tiny.isMounted())
        QSKIP("this process cannot mount a file system of its own");
    const QString temp = tiny.path() + QStringLiteral("/tmp");
    if (warning.contains(QLatin1String("%1")))
        warning = warning.arg(temp);
    QVERIFY(QDir().mkpath(temp));
    const EnvironmentOverride tempVariable("TMPDIR", temp);

    // A report file on the small file system first: the one to keep.
    QVERIFY(newResults());
    QVERIFY(runPrintsNewResults());

    QVERIFY(newResults());
    const qint64 newSplitsSize =
        extractedSize(m_scratch->home() + QStringLiteral("/Vesk/upload.zip"));
    QVERIFY(newSplitsSize > 2 * SmallFileSystem::BlockSize);
    const QString away = tiny.path() + QStringLiteral("/away");
    switch (fault) {
    case TempFault::Gone:
        QVERIFY(QFile::rename(temp, away));
        break;
    case TempFault::ReadOnly:
        QVERIFY(tiny.setReadOnly(true));
        break;
    case TempFault::Full:
        QVERIFY(tiny.fill(0));
        break;
    case TempFault::RoomForPartOfTheSplits:
    case TempFault::RoomForTheSplitsOnly: {
        // A run removes the old splits file before it extracts the new one:
        // the room left is what the fault leaves once it is gone.
        const QString exported = temp + QStringLiteral("/VeskPrinter-export");
        const QStringList splits = QDir(exported).entryList({QStringLiteral("*.csv")}, QDir::Files);
        QCOMPARE(splits.size(), 1);
        QVERIFY(QFile::remove(exported + QLatin1Char('/') + splits.first()));
        // Room for half the new splits file, or for all of it and less than
        // a report file after it.
        QVERIFY(tiny.fill(fault == TempFault::RoomForPartOfTheSplits
                              ? newSplitsSize / 2
                              : newSplitsSize + SmallFileSystem::BlockSize));
        break;
    }
    }

    QVERIFY(runFailsWith(warning));
    switch (fault) {
    case TempFault::Gone:
        QVERIFY(QFile::rename(away, temp));
        break;
    case TempFault::ReadOnly:
        QVERIFY(tiny.setReadOnly(false));
        break;
    case TempFault::Full:
    case TempFault::RoomForPartOfTheSplits:
    case TempFault::RoomForTheSplitsOnly:
        QVERIFY(tiny.empty());
        break;
    }
    QVERIFY(runPrintsNewResults());
}

void TestFaults::printerUnavailable_data()
{
    QTest::addColumn<QString>("breakTool");
    QTest::addColumn<QStringList>("breakArguments");
    QTest::addColumn<QString>("mendTool");
    QTest::addColumn<QStringList>("mendArguments");
    QTest::addColumn<QString>("reason");

    QTest::newRow("stopped") << "cupsdisable" << QStringList{Queue} << "cupsenable"
                             << QStringList{Queue} << "printer is stopped";
    QTest::newRow("rejecting jobs") << "cupsreject" << QStringList{Queue} << "cupsaccept"
                                    << QStringList{Queue} << "printer is not accepting jobs";
    QTest::newRow("removed") << "lpadmin" << QStringList{QStringLiteral("-x"), Queue} << "lpadmin"
                             << addQueueArguments() << "no such printer";
}

void TestFaults::printerUnavailable()
{
    QFETCH(QString, breakTool);
    QFETCH(QStringList, breakArguments);
    QFETCH(QString, mendTool);
    QFETCH(QStringList, mendArguments);
    QFETCH(QString, reason);

    QVERIFY(newResults());
    QVERIFY(runCupsTool(breakTool, breakArguments));
    const bool failed =
        runFailsWith(QStringLiteral("Print on printer \"%1\" failed: %2").arg(Queue, reason),
                     ReportFile::Rewritten);
    QVERIFY(runCupsTool(mendTool, mendArguments));
    QVERIFY(failed);
    // Back: the results that could not be printed come out now.
    QVERIFY(runPrintsNewResults());
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
