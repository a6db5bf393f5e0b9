// The changed-classes mode through the whole print cycle, read back from the
// jobs on the private print server: the first print holds every class, each
// on sheets of its own; later prints hold only the classes whose rows
// changed; a failed print leaves its classes to the next run; the rule holds
// small changes back. The choice of rows (finished runners only, the first
// places only) in either mode, and the preview of the next print.

#include "jobfollower.h"
#include "mainwindow.h"
#include "pageprinter.h"
#include "printcycle.h"
#include "rowchoice.h"
#include "runstatus.h"
#include "sheetpreview.h"
#include "veskresultreader.h"
#include "windowsettings.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>

#include <optional>

#include "testsupport.h"

namespace {

const QString Queue = QStringLiteral("Vesk_B");
const QString NoChange = QStringLiteral("Skipped write to printer, no change in results");
const QString HeldBack =
    QStringLiteral("Skipped write to printer, changed classes wait for the rule:");
const int Competitors = 60;
const int Seed = 31;
const int WaitMs = 60000;

void chooseSettings()
{
    WindowSettings settings;
    settings.printer = Queue;
    settings.changedOnly = true;
    QCOMPARE(settings.save(), QSettings::NoError);
}

// Where the program keeps what each board has.
QString boardsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/boards");
}

// The page's sections as a report run now makes them.
QVector<ResultSection> currentSections()
{
    CVeskResultReader reader;
    return reader.CreateReport(false) ? reader.sections() : QVector<ResultSection>();
}

QStringList keysOf(const QVector<ResultSection> &sections)
{
    QStringList keys;
    for (const ResultSection &section : sections)
        keys.append(section.key);
    return keys;
}

// The classes of `after` whose rows differ from those of `before`.
QStringList changedKeys(const QVector<ResultSection> &before, const QVector<ResultSection> &after)
{
    QStringList changed;
    for (const ResultSection &section : after) {
        const auto old = std::find_if(before.begin(), before.end(),
                                      [&](const ResultSection &s) { return s.key == section.key; });
        if (old == before.end() || old->rows != section.rows)
            changed.append(section.key);
    }
    return changed;
}

// Each sheet's class heading as it follows the band at the sheet's top,
// one of `keys`, with " (continued)" on a class's later sheets.
QStringList sheetHeadings(const QString &pdf, QStringList keys)
{
    // The longest first, so that a key never stands for a longer one it begins.
    std::sort(keys.begin(), keys.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    const QString text = pdfText(pdf);
    static const QRegularExpression band(QStringLiteral("Sheet \\d+ of \\d+ "));
    QStringList headings;
    for (const QRegularExpressionMatch &match : band.globalMatch(text)) {
        const QStringView rest = QStringView(text).mid(match.capturedEnd());
        for (const QString &key : std::as_const(keys)) {
            if (rest.startsWith(QString(key + QLatin1Char(' ')))) {
                const bool continued =
                    rest.mid(key.size()).startsWith(QLatin1String(" (continued)"));
                headings.append(continued ? key + QLatin1String(" (continued)") : key);
                break;
            }
        }
    }
    return headings;
}

// The classes a job starts a sheet for, in order.
QStringList printedClasses(const QString &pdf, const QStringList &keys)
{
    QStringList classes;
    for (const QString &heading : sheetHeadings(pdf, keys)) {
        if (!heading.endsWith(QLatin1String(" (continued)")))
            classes.append(heading);
    }
    return classes;
}

} // namespace

class TestChangedClasses : public QObject
{
    Q_OBJECT

public:
    // What happened while the program was closed.
    enum class Meanwhile
    {
        Nothing,
        ResultsChanged,
        BoardFileDamaged,
        OtherCompetition,
    };
    Q_ENUM(Meanwhile)

    // How a print of changed classes fails to reach paper.
    enum class Failure
    {
        QueueStopped,
        JobAborted,
    };
    Q_ENUM(Failure)

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void printsOnlyTheClassesThatChanged();
    void failedPrintLeavesItsClassesForTheNextRun_data();
    void failedPrintLeavesItsClassesForTheNextRun();
    void ruleHoldsSmallChangesBack();
    void chosenRowsOnPaper_data();
    void chosenRowsOnPaper();
    void classWhosePrintedRowsStayIsNotPrinted();
    void previewShowsTheNextPrintsSheets_data();
    void previewShowsTheNextPrintsSheets();
    void restartPrintsOnlyWhatTheBoardLacks_data();
    void restartPrintsOnlyWhatTheBoardLacks();

private:
    // Runs the report now and waits for the print; the one new job, or an
    // empty text when none or several came.
    QString printNowAndTakeJob(MainWindow &window);
    // Presses "Preview" and waits for its sheets; how many, or -1 when none came.
    qsizetype previewSheets(MainWindow &window);

    CaptureFolder m_jobs;
    std::optional<ScratchHome> m_scratch;
    std::optional<WarningLog> m_log;
};

void TestChangedClasses::initTestCase()
{
    QVERIFY2(m_jobs.isAvailable(), "run through ctest, which starts the private print server");
}

void TestChangedClasses::init()
{
    // Each test starts with boards that have nothing.
    QDir(boardsFolder()).removeRecursively();
    m_scratch.emplace();
    chooseSettings();
    m_log.emplace();
}

void TestChangedClasses::cleanup()
{
    m_log.reset();
    m_scratch.reset();
}

QString TestChangedClasses::printNowAndTakeJob(MainWindow &window)
{
    const QSet<QString> before = m_jobs.jobs();
    QSignalSpy idle(window.printCycle()->findChild<PagePrinter *>(), &PagePrinter::idle);
    invokeSlot(&window, "printPage");
    if (!idle.wait(WaitMs))
        return QString();
    const QStringList jobs = m_jobs.newJobsWhenIdle(before);
    return jobs.size() == 1 ? m_jobs.filePath(jobs.first()) : QString();
}

void TestChangedClasses::printsOnlyTheClassesThatChanged()
{
    MainWindow window;
    QVERIFY(m_scratch->writeEvent(Competitors, Seed, 0.3));
    const QVector<ResultSection> first = currentSections();
    QVERIFY(first.size() > 5);

    // The first print holds every class, each starting a sheet of its own.
    QString job = printNowAndTakeJob(window);
    QVERIFY(!job.isEmpty());
    const QStringList keys = keysOf(first);
    QCOMPARE(printedClasses(job, keys), keys);
    QCOMPARE(sheetHeadings(job, keys).size(), pdfPageCount(job));

    // Unchanged: nothing printed.
    QSet<QString> before = m_jobs.jobs();
    invokeSlot(&window, "printPage");
    QCOMPARE(m_log->count(NoChange), 1);
    QCOMPARE(m_jobs.newJobsWhenIdle(before), QStringList());

    // More results: only the classes they changed.
    QVERIFY(m_scratch->writeEvent(Competitors, Seed, 0.6));
    const QVector<ResultSection> second = currentSections();
    const QStringList changed = changedKeys(first, second);
    QVERIFY(!changed.isEmpty() && changed.size() < second.size());
    job = printNowAndTakeJob(window);
    QVERIFY(!job.isEmpty());
    QCOMPARE(printedClasses(job, keys), changed);

    // Back as before: the board holds the newer sheets, so those classes
    // are printed again.
    QVERIFY(m_scratch->writeEvent(Competitors, Seed, 0.3));
    job = printNowAndTakeJob(window);
    QVERIFY(!job.isEmpty());
    QCOMPARE(printedClasses(job, keys), changedKeys(second, first));
}

void TestChangedClasses::failedPrintLeavesItsClassesForTheNextRun_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::newRow("queue stopped: no job") << Failure::QueueStopped;
    QTest::newRow("job taken, then aborted at the device") << Failure::JobAborted;
}

void TestChangedClasses::failedPrintLeavesItsClassesForTheNextRun()
{
    QFETCH(Failure, failure);
    MainWindow window;
    QVERIFY(m_scratch->writeEvent(Competitors, Seed, 0.3));
    const QVector<ResultSection> first = currentSections();
    QVERIFY(!printNowAndTakeJob(window).isEmpty());

    QVERIFY(m_scratch->writeEvent(Competitors, Seed, 0.6));
    const QStringList changed = changedKeys(first, currentSections());
    const auto mend = qScopeGuard([] {
        setDevice(Queue, Device::Works);
        runCupsTool(QStringLiteral("lpadmin"),
                    {QStringLiteral("-p"), Queue, QStringLiteral("-o"),
                     QStringLiteral("printer-error-policy=stop-printer")});
        runCupsTool(QStringLiteral("cupsenable"), {Queue});
    });
    if (failure == Failure::QueueStopped) {
        QVERIFY(runCupsTool(QStringLiteral("cupsdisable"), {Queue}));
    } else {
        QVERIFY(runCupsTool(QStringLiteral("lpadmin"),
                            {QStringLiteral("-p"), Queue, QStringLiteral("-o"),
                             QStringLiteral("printer-error-policy=abort-job")}));
        QVERIFY(setDevice(Queue, Device::Fails));
    }
    QSignalSpy idle(window.printCycle()->findChild<PagePrinter *>(), &PagePrinter::idle);
    invokeSlot(&window, "printPage");
    QVERIFY(idle.wait(WaitMs));
    if (failure == Failure::QueueStopped) {
        QCOMPARE(
            m_log->count(
                QStringLiteral("Print on printer \"%1\" failed: printer is stopped").arg(Queue)),
            1);
    } else {
        // Taken, then dropped by the printer: not on the board.
        auto *jobs = window.printCycle()->findChild<JobFollower *>();
        QVERIFY(waitUntil([&] { return jobs->isEmpty(); }, WaitMs));
        QVERIFY2(!m_log->lines().filter(QStringLiteral("ended without printing")).isEmpty(),
                 qPrintable(m_log->lines().join(QLatin1Char('\n'))));
    }
    setDevice(Queue, Device::Works);
    QVERIFY(runCupsTool(QStringLiteral("cupsenable"), {Queue}));

    // Nothing changed since, yet the classes that never reached paper go now.
    const QString job = printNowAndTakeJob(window);
    QVERIFY(!job.isEmpty());
    QCOMPARE(printedClasses(job, keysOf(first)), changed);
}

void TestChangedClasses::ruleHoldsSmallChangesBack()
{
    MainWindow window;
    auto *rows = window.findChild<QSpinBox *>(QStringLiteral("spinBoxChangedRows"));
    QVERIFY(rows);
    QVERIFY(m_scratch->writeEvent(Competitors, Seed, 0.3));
    const QVector<ResultSection> first = currentSections();
    QVERIFY(!printNowAndTakeJob(window).isEmpty());

    // A class waits until enough of its rows changed, or its change is old.
    rows->setValue(rows->maximum());
    auto *minutes = window.findChild<QSpinBox *>(QStringLiteral("spinBoxChangedMinutes"));
    minutes->setValue(minutes->maximum());
    QVERIFY(m_scratch->writeEvent(Competitors, Seed, 0.4));
    const QStringList changed = changedKeys(first, currentSections());
    QVERIFY(!changed.isEmpty());
    const QSet<QString> before = m_jobs.jobs();
    invokeSlot(&window, "printPage");
    QVERIFY(waitUntil([&] { return !m_log->lines().filter(HeldBack).isEmpty(); }, WaitMs));
    QCOMPARE(m_jobs.newJobsWhenIdle(before), QStringList());
    QCOMPARE(m_log->count(NoChange), 0);
    // The window names the classes that wait.
    const QString lastRun = window.findChild<RunStatus *>()->lastRunText();
    QVERIFY2(lastRun.contains(QLatin1String("Held back: ")) &&
                 lastRun.endsWith(QStringLiteral(" for the rule: ") +
                                  changed.join(QStringLiteral(", "))),
             qPrintable(lastRun));

    // With the plain rule, every change goes at the next run.
    rows->setValue(1);
    const QString job = printNowAndTakeJob(window);
    QVERIFY(!job.isEmpty());
    QCOMPARE(printedClasses(job, keysOf(first)), changed);
}

qsizetype TestChangedClasses::previewSheets(MainWindow &window)
{
    // A preview of its own for every press, to tell its sheets from the last.
    delete window.findChild<SheetPreview *>();
    window.findChild<QPushButton *>(QStringLiteral("previewButton"))->click();
    SheetPreview *preview = nullptr;
    if (!waitUntil(
            [&] {
                preview = window.findChild<SheetPreview *>();
                return preview && preview->isVisible();
            },
            WaitMs))
        return -1;
    return preview->sheetCount();
}

void TestChangedClasses::chosenRowsOnPaper_data()
{
    QTest::addColumn<bool>("changedOnly");
    QTest::addColumn<bool>("finishedOnly");
    QTest::addColumn<int>("topPlaces");

    QTest::newRow("all classes, finished only") << false << true << 0;
    QTest::newRow("all classes, first 3 places") << false << false << 3;
    QTest::newRow("changed classes, finished only") << true << true << 0;
    QTest::newRow("changed classes, first place, finished") << true << true << 1;
}

void TestChangedClasses::chosenRowsOnPaper()
{
    QFETCH(bool, changedOnly);
    QFETCH(bool, finishedOnly);
    QFETCH(int, topPlaces);

    MainWindow window;
    window.findChild<QCheckBox *>(QStringLiteral("checkBoxChangedOnly"))->setChecked(changedOnly);
    window.findChild<QCheckBox *>(QStringLiteral("checkBoxFinishedOnly"))->setChecked(finishedOnly);
    window.findChild<QSpinBox *>(QStringLiteral("spinBoxTopPlaces"))->setValue(topPlaces);
    QVERIFY(m_scratch->writeEvent(Competitors, Seed, 0.5));
    const QVector<ResultSection> sections = currentSections();
    const QString job = printNowAndTakeJob(window);
    QVERIFY(!job.isEmpty());
    const QString text = pdfText(job);

    // Every name as often as the chosen rows hold it, and no other.
    const QVector<ResultSection> chosen = chooseRows(sections, {finishedOnly, topPlaces});
    QHash<QString, int> expected;
    int leftOut = 0;
    for (qsizetype c = 0; c < sections.size(); ++c) {
        for (const QStringList &row : sections.at(c).rows)
            expected.insert(row.at(1), 0);
        for (const QStringList &row : chosen.at(c).rows)
            ++expected[row.at(1)];
        leftOut += int(sections.at(c).rows.size() - chosen.at(c).rows.size());
        // Each class says how many of its runners are still out.
        if (sections.at(c).stillOut > 0)
            QVERIFY2(text.contains(QStringLiteral("%1 still out").arg(sections.at(c).stillOut)),
                     qPrintable(sections.at(c).key));
    }
    QVERIFY(leftOut > 0);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(text.count(it.key()) == it.value(), qPrintable(it.key()));
}

void TestChangedClasses::classWhosePrintedRowsStayIsNotPrinted()
{
    // Only the winners go on the board: a new result further down changes
    // nothing there.
    MainWindow window;
    window.findChild<QSpinBox *>(QStringLiteral("spinBoxTopPlaces"))->setValue(1);
    QVERIFY(m_scratch->writeEvent(Competitors, Seed, 0.3));
    const RowChoice winners{false, 1};
    const QVector<ResultSection> firstAll = currentSections();
    const QVector<ResultSection> first = chooseRows(firstAll, winners);
    QVERIFY(!printNowAndTakeJob(window).isEmpty());

    QVERIFY(m_scratch->writeEvent(Competitors, Seed, 0.6));
    const QVector<ResultSection> all = currentSections();
    const QStringList changed = changedKeys(first, chooseRows(all, winners));
    QVERIFY2(changed.size() < changedKeys(firstAll, all).size(),
             "the fixture changes no class below its winner");
    const QSet<QString> before = m_jobs.jobs();
    QSignalSpy idle(window.printCycle()->findChild<PagePrinter *>(), &PagePrinter::idle);
    invokeSlot(&window, "printPage");
    if (changed.isEmpty()) {
        QCOMPARE(m_log->count(NoChange), 1);
        QCOMPARE(m_jobs.newJobsWhenIdle(before), QStringList());
        return;
    }
    QVERIFY(idle.wait(WaitMs));
    const QStringList jobs = m_jobs.newJobsWhenIdle(before);
    QCOMPARE(jobs.size(), 1);
    QCOMPARE(printedClasses(m_jobs.filePath(jobs.first()), keysOf(all)), changed);
}

void TestChangedClasses::previewShowsTheNextPrintsSheets_data()
{
    QTest::addColumn<bool>("changedOnly");

    QTest::newRow("all classes") << false;
    QTest::newRow("changed classes") << true;
}

void TestChangedClasses::previewShowsTheNextPrintsSheets()
{
    QFETCH(bool, changedOnly);

    MainWindow window;
    window.findChild<QCheckBox *>(QStringLiteral("checkBoxChangedOnly"))->setChecked(changedOnly);
    for (double finished : {0.3, 0.6}) {
        QVERIFY(m_scratch->writeEvent(Competitors, Seed, finished));
        const qsizetype previewed = previewSheets(window);
        QVERIFY(previewed > 0);
        // A look prints nothing and changes nothing the next print makes.
        QCOMPARE(previewSheets(window), previewed);
        const QString job = printNowAndTakeJob(window);
        QVERIFY(!job.isEmpty());
        QCOMPARE(pdfPageCount(job), int(previewed));
    }
}

void TestChangedClasses::restartPrintsOnlyWhatTheBoardLacks_data()
{
    QTest::addColumn<Meanwhile>("meanwhile");
    QTest::newRow("nothing changed") << Meanwhile::Nothing;
    QTest::newRow("results changed") << Meanwhile::ResultsChanged;
    QTest::newRow("board file damaged") << Meanwhile::BoardFileDamaged;
    QTest::newRow("another competition") << Meanwhile::OtherCompetition;
}

void TestChangedClasses::restartPrintsOnlyWhatTheBoardLacks()
{
    QFETCH(Meanwhile, meanwhile);

    QVERIFY(m_scratch->writeEvent(Competitors, Seed, 0.3));
    const QVector<ResultSection> first = currentSections();
    {
        MainWindow window;
        QVERIFY(!printNowAndTakeJob(window).isEmpty());
        // On the board once the job completed: then it is written down.
        auto *jobs = window.printCycle()->findChild<JobFollower *>();
        QVERIFY(waitUntil([&] { return jobs->isEmpty(); }, WaitMs));
    }

    QStringList expected = keysOf(first);
    std::optional<ScratchHome> otherCompetition;
    switch (meanwhile) {
    case Meanwhile::Nothing:
        expected.clear();
        break;
    case Meanwhile::ResultsChanged:
        QVERIFY(m_scratch->writeEvent(Competitors, Seed, 0.6));
        expected = changedKeys(first, currentSections());
        QVERIFY(!expected.isEmpty() && expected.size() < first.size());
        break;
    case Meanwhile::BoardFileDamaged: {
        QDirIterator files(boardsFolder(), QDir::Files, QDirIterator::Subdirectories);
        QVERIFY(files.hasNext());
        while (files.hasNext())
            QVERIFY(writeFile(files.next(), "{\"kind\": \"vesk-printer board\", \"vers"));
        break;
    }
    case Meanwhile::OtherCompetition:
        otherCompetition.emplace();
        QVERIFY(otherCompetition->writeEvent(Competitors, Seed, 0.3));
        break;
    }

    MainWindow restarted;
    const QSet<QString> before = m_jobs.jobs();
    if (expected.isEmpty()) {
        const int skipped = m_log->count(NoChange);
        invokeSlot(&restarted, "printPage");
        QVERIFY(waitUntil([&] { return m_log->count(NoChange) > skipped; }, WaitMs));
        QCOMPARE(m_jobs.newJobsWhenIdle(before), QStringList());
        return;
    }
    const QString job = printNowAndTakeJob(restarted);
    QVERIFY(!job.isEmpty());
    QCOMPARE(printedClasses(job, keysOf(first)), expected);
    if (meanwhile == Meanwhile::BoardFileDamaged)
        QVERIFY2(!m_log->lines().filter(QStringLiteral("was not used (it is damaged)")).isEmpty(),
                 qPrintable(m_log->lines().join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestChangedClasses)
#include "tst_changedclasses.moc"
