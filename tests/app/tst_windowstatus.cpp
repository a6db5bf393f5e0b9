// What the window tells the operator: the status line and the history entry
// of each outcome of a run, a failure that stays until a run succeeds, Print
// Again, and a printer list that follows the private print server.

#include "jobfollower.h"
#include "mainwindow.h"
#include "pageprinter.h"
#include "printcycle.h"
#include "runhistory.h"
#include "runstatus.h"
#include "windowsettings.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <optional>

#include "testsupport.h"

namespace {

// The print server queue that every run here prints to; init saves it as the chosen printer.
const QString Queue = QStringLiteral("Vesk_B");
const int WaitMs = 60000;

// Texts of the printer combo box in display order, including marks such as (not available), so
// whole lists can be compared.
QStringList printerEntries(const MainWindow &window)
{
    auto *box = window.findChild<QComboBox *>(QStringLiteral("comboBoxPrinter"));
    QStringList entries;
    for (int i = 0; i < box->count(); ++i)
        entries.append(box->itemText(i));
    return entries;
}

// A job's text without its times of day, which differ between two prints
// of the same page only in the time of printing.
QString textWithoutTimes(const QString &pdf)
{
    // Strips every H:MM or H:MM:SS group, not only the printing time, so two jobs of one page
    // compare equal.
    return pdfText(pdf).remove(QRegularExpression(QStringLiteral("\\d+:\\d\\d(:\\d\\d)?")));
}

} // namespace

class TestWindowStatus : public QObject
{
    Q_OBJECT

public:
    // What stands in the way of a run.
    enum class Fault
    {
        // One value per row of outcomeShownAndKept. Each tells that test how to prepare the
        // scratch home and the printer before the checked run.
        None,
        Unchanged, // the results, since the run before
        PrinterStopped,
        NoVeskFolder,
        BrokenArchive,
    };
    // Registers Fault with the meta-object system, which QTest needs in order to keep it in a data
    // column.
    Q_ENUM(Fault)

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void outcomeShownAndKept_data();
    void outcomeShownAndKept();
    void failureStaysUntilARunSucceeds();
    void printAgainPrintsTheSamePageOnce();
    void printerListFollowsThePrintSystem();
    void historyIsBoundedNewestFirstAndCopied();

private:
    // Runs the report now and waits until its outcome, and those of the print
    // it started and of its job, are in the history; false after a minute.
    bool runAndWait(MainWindow &window);
    RunStatus *status(const MainWindow &window) const { return window.findChild<RunStatus *>(); }
    RunHistory *history(const MainWindow &window) const { return window.findChild<RunHistory *>(); }
    // The history text lists the newest entry first, so its first line is the latest outcome.
    QString newestHistoryLine(const MainWindow &window) const
    {
        return history(window)->text().section(QLatin1Char('\n'), 0, 0);
    }

    // Kept for the whole test case: the folder where the print server's captured jobs are listed
    // and read.
    CaptureFolder m_jobs;
    // Optional so that init can build a fresh scratch home for each test function and cleanup can
    // drop it again.
    std::optional<ScratchHome> m_scratch;
    std::optional<WarningLog> m_log;
};

void TestWindowStatus::initTestCase()
{
    QVERIFY2(m_jobs.isAvailable(), "run through ctest, which starts the private print server");
}

// Settings are saved before the test function builds its MainWindow, which then starts with Vesk_B
// chosen. An interval of 99 keeps periodic runs from coming between the test's own.
void TestWindowStatus::init()
{
    m_scratch.emplace();
    WindowSettings settings;
    settings.printer = Queue;
    settings.interval = 99;
    QCOMPARE(settings.save(), QSettings::NoError);
    m_log.emplace();
}

void TestWindowStatus::cleanup()
{
    // The log goes before the scratch home, undoing init in reverse order.
    m_log.reset();
    m_scratch.reset();
}

bool TestWindowStatus::runAndWait(MainWindow &window)
{
    auto *printer = window.printCycle()->findChild<PagePrinter *>();
    auto *jobs = window.printCycle()->findChild<JobFollower *>();
    // The spy exists before printPage is invoked, so a finished signal sent during the call is
    // still counted. One finished signal alone does not end the wait; the printer must also be
    // idle and the job follower empty.
    QSignalSpy outcomes(window.printCycle(), &PrintCycle::finished);
    invokeSlot(&window, "printPage");
    // A run that hands a page to the printer ends in the job's outcome.
    return waitUntil(
        [&] { return !outcomes.isEmpty() && !printer->isPrinting() && jobs->isEmpty(); }, WaitMs);
}

void TestWindowStatus::outcomeShownAndKept_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("lastRun");
    QTest::addColumn<QString>("failure"); // empty: none shown

    // HOME is replaced by the scratch home when the row runs, and an empty failure means the
    // banner must stay hidden. The printed row stops after the comma because the sheet count
    // follows.
    QTest::newRow("printed") << Fault::None << "Printed on Vesk_B, "
                             << "";
    QTest::newRow("skipped") << Fault::Unchanged << "Skipped: no change in results"
                             << "";
    QTest::newRow("printer stopped")
        << Fault::PrinterStopped << "Failed to print on Vesk_B: printer is stopped"
        << "Printer Vesk_B is stopped: resume it in the printer settings.";
    QTest::newRow("no Vesk folder")
        << Fault::NoVeskFolder << "Failed: HOME/Vesk: there is no such folder"
        << "No Vesk folder in HOME: is the results program running "
           "on this computer?";
    QTest::newRow("broken archive") << Fault::BrokenArchive << "Failed: HOME/Vesk/upload.zip: "
                                    << "The upload archive HOME/Vesk/upload.zip is broken";
}

void TestWindowStatus::outcomeShownAndKept()
{
    QFETCH(Fault, fault);
    QFETCH(QString, lastRun);
    QFETCH(QString, failure);
    lastRun.replace(QLatin1String("HOME"), m_scratch->home());
    failure.replace(QLatin1String("HOME"), m_scratch->home());

    MainWindow window;
    // No event is written for NoVeskFolder, so the scratch home has no Vesk folder at all.
    if (fault != Fault::NoVeskFolder)
        QVERIFY(m_scratch->writeEvent(20, 23, 0.5, QStringLiteral("Status Cup")));
    // For Unchanged, a first run prints the results, so the checked run below finds nothing new.
    if (fault == Fault::Unchanged)
        QVERIFY(runAndWait(window));
    if (fault == Fault::BrokenArchive) {
        // Overwrites the upload archive with bytes that do not form a valid archive.
        QFile archive(m_scratch->home() + QStringLiteral("/Vesk/upload.zip"));
        QVERIFY(archive.open(QIODevice::WriteOnly | QIODevice::Truncate));
        archive.write("PK\x03\x04 this is no archive");
    }
    if (fault == Fault::PrinterStopped)
        QVERIFY(runCupsTool(QStringLiteral("cupsdisable"), {Queue}));
    const bool ran = runAndWait(window);
    // The queue is enabled again before the result is checked, so a timed-out run does not leave
    // Vesk_B stopped for later tests.
    if (fault == Fault::PrinterStopped)
        QVERIFY(runCupsTool(QStringLiteral("cupsenable"), {Queue}));
    QVERIFY(ran);

    const RunStatus *shown = status(window);
    QVERIFY2(shown->lastRunText().contains(lastRun), qPrintable(shown->lastRunText()));
    QVERIFY2(newestHistoryLine(window).contains(lastRun), qPrintable(history(window)->text()));
    if (failure.isEmpty()) {
        QCOMPARE(shown->failureText(), QString());
        QVERIFY(window.findChild<QWidget *>(QStringLiteral("statusFailure"))->isHidden());
    } else {
        // Words as well as colour: the banner says what failed and what to do.
        QVERIFY2(shown->failureText().startsWith(QLatin1String("Failed at ")),
                 qPrintable(shown->failureText()));
        QVERIFY2(shown->failureText().contains(failure), qPrintable(shown->failureText()));
        QVERIFY(!window.findChild<QWidget *>(QStringLiteral("statusFailure"))->isHidden());
    }
    // Without a Vesk folder there is no competition to name.
    if (fault != Fault::NoVeskFolder)
        QVERIFY2(shown->competitionText().startsWith(QLatin1String("Status Cup")),
                 qPrintable(shown->competitionText()));
}

void TestWindowStatus::failureStaysUntilARunSucceeds()
{
    MainWindow window;
    // init left the scratch home empty, so the first run fails because there is no Vesk folder.
    QVERIFY(runAndWait(window));
    QVERIFY(status(window)->failureText().contains(QLatin1String("No Vesk folder")));

    // Periodic printing goes on and says when it prints next, failure or not.
    window.findChild<QPushButton *>(QStringLiteral("startButton"))->click();
    QVERIFY2(status(window)->periodicText().startsWith(QLatin1String("on; next print at ")),
             qPrintable(status(window)->periodicText()));

    // There is a new event, but the queue is stopped, so the failure now names the stopped printer
    // instead.
    QVERIFY(m_scratch->writeEvent(20, 29, 0.5));
    QVERIFY(runCupsTool(QStringLiteral("cupsdisable"), {Queue}));
    const bool ran = runAndWait(window);
    QVERIFY(runCupsTool(QStringLiteral("cupsenable"), {Queue}));
    QVERIFY(ran);
    QVERIFY(status(window)->failureText().contains(QLatin1String("is stopped")));

    // With the queue back and the results as before, this run still prints the page the failed run
    // could not, and the success clears the banner.
    QVERIFY(runAndWait(window));
    QVERIFY2(status(window)->lastRunText().contains(QLatin1String("Printed on Vesk_B")),
             qPrintable(status(window)->lastRunText()));
    QCOMPARE(status(window)->failureText(), QString());
    // Four entries, newest first: the job printed, the page sent, the stopped printer and the
    // missing folder. The successful run adds both a sent line and a printed line.
    const QStringList lines = history(window)->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines.at(0).contains(QLatin1String("Printed on Vesk_B")));
    QVERIFY(lines.at(1).contains(QLatin1String("Sent to Vesk_B (1 job waiting)")));
    QVERIFY(lines.at(2).contains(QLatin1String("printer is stopped")));
    QVERIFY(lines.at(3).contains(QLatin1String("there is no such folder")));
}

void TestWindowStatus::printAgainPrintsTheSamePageOnce()
{
    MainWindow window;
    auto *again = window.findChild<QPushButton *>(QStringLiteral("printAgainButton"));
    // Print Again stays disabled until a page has been printed.
    QVERIFY(!again->isEnabled());
    QVERIFY(m_scratch->writeEvent(30, 31, 0.5));
    QSet<QString> before = m_jobs.jobs();
    QVERIFY(runAndWait(window));
    const QStringList first = m_jobs.newJobsWhenIdle(before);
    QCOMPARE(first.size(), 1);
    QVERIFY(again->isEnabled());

    // Nothing changed: a run prints nothing, Print Again prints the page once more.
    before = m_jobs.jobs();
    QVERIFY(runAndWait(window));
    QCOMPARE(m_jobs.newJobsWhenIdle(before), QStringList());
    // Created before the click so that both finished signals of Print Again are counted.
    QSignalSpy outcomes(window.printCycle(), &PrintCycle::finished);
    again->click();
    auto *jobs = window.printCycle()->findChild<JobFollower *>();
    // Sent, then printed.
    QVERIFY(waitUntil([&] { return outcomes.size() > 1 && jobs->isEmpty(); }, WaitMs));
    // Still compared against the job set taken before the unchanged run, which added no job, so
    // only the reprint is new.
    const QStringList second = m_jobs.newJobsWhenIdle(before);
    QCOMPARE(second.size(), 1);
    QCOMPARE(jobQueue(second.first()), Queue);
    QCOMPARE(textWithoutTimes(m_jobs.filePath(second.first())),
             textWithoutTimes(m_jobs.filePath(first.first())));
    QVERIFY2(newestHistoryLine(window).contains(QLatin1String("Printed again on Vesk_B")),
             qPrintable(newestHistoryLine(window)));
}

void TestWindowStatus::printerListFollowsThePrintSystem()
{
    const QString added = QStringLiteral("Vesk_D");
    // In the lpadmin arguments, -p names the queue, -E enables it and -v points its device at the
    // capture folder. The -x below deletes the queue.
    const QStringList addArguments{QStringLiteral("-p"), added, QStringLiteral("-E"),
                                   QStringLiteral("-v"),
                                   QStringLiteral("capture:") + m_jobs.path()};
    const QStringList removeArguments{QStringLiteral("-x"), added};
    MainWindow window;
    auto *box = window.findChild<QComboBox *>(QStringLiteral("comboBoxPrinter"));
    const auto poll = [&] { invokeSlot(&window, "pollPrinters"); };
    // Polls again on each try, since the print server may not list a change at once. It stops when
    // the combo box shows exactly these entries or a minute has passed.
    const auto listedWhenPolled = [&](const QStringList &entries) {
        return waitUntil(
            [&] {
                poll();
                return printerEntries(window) == entries;
            },
            WaitMs);
    };
    const QStringList queues{QStringLiteral("Vesk_A"), QStringLiteral("Vesk_B"),
                             QStringLiteral("Vesk_C")};
    // At start the box lists the server's three queues in this order.
    QCOMPARE(printerEntries(window), queues);

    // Added and removed while the window is open; the choice stays.
    QVERIFY(runCupsTool(QStringLiteral("lpadmin"), addArguments));
    QVERIFY(listedWhenPolled(queues + QStringList{added}));
    QCOMPARE(box->currentText(), Queue);
    QVERIFY(runCupsTool(QStringLiteral("lpadmin"), removeArguments));
    QVERIFY(listedWhenPolled(queues));
    QCOMPARE(box->currentText(), Queue);
    QCOMPARE(status(window)->printerNoticeText(), QString());

    // The chosen printer goes: it stays chosen, marked and said, until it is back.
    QVERIFY(runCupsTool(QStringLiteral("lpadmin"), addArguments));
    QVERIFY(listedWhenPolled(queues + QStringList{added}));
    // Index 3 is Vesk_D, the queue just added, which becomes the chosen printer.
    box->setCurrentIndex(3);
    QVERIFY(runCupsTool(QStringLiteral("lpadmin"), removeArguments));
    const bool marked =
        listedWhenPolled(queues + QStringList{added + QStringLiteral(" (not available)")});
    // Read before Vesk_D is added back, since the notice is empty again once the printer returns.
    const QString notice = status(window)->printerNoticeText();
    QVERIFY(runCupsTool(QStringLiteral("lpadmin"), addArguments));
    QVERIFY(marked);
    QCOMPARE(box->currentIndex(), 3);
    QVERIFY2(notice.contains(QLatin1String("Printer Vesk_D is not available")), qPrintable(notice));
    QVERIFY(listedWhenPolled(queues + QStringList{added}));
    QCOMPARE(box->currentText(), added);
    QCOMPARE(status(window)->printerNoticeText(), QString());
    // Deleting Vesk_D leaves the server with only the three queues listed at the start.
    QVERIFY(runCupsTool(QStringLiteral("lpadmin"), removeArguments));
}

void TestWindowStatus::historyIsBoundedNewestFirstAndCopied()
{
    RunHistory runs;
    const QDateTime start(QDate(2024, 5, 4), QTime(10, 0));
    // Entries go in a minute apart from 10:00, with sheets cycling through 1, 2 and 3. The newest,
    // 13:24, is i = MaxLines + 4 with remainder 0, so it shows 1 sheet in the singular. The oldest
    // kept, 10:05, is i = 5 with 3 sheets, so the five oldest were dropped. These times hold only
    // if MaxLines is 200.
    for (int i = 0; i < RunHistory::MaxLines + 5; ++i) {
        RunOutcome outcome;
        outcome.kind = RunOutcome::Kind::Printed;
        outcome.time = start.addSecs(60 * i);
        outcome.printer = QStringLiteral("Board");
        outcome.sheets = i % 3 + 1;
        runs.add(outcome);
    }
    const QStringList lines = runs.text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), RunHistory::MaxLines);
    QCOMPARE(lines.first(), QStringLiteral("2024-05-04 13:24:00  Printed on Board, 1 sheet"));
    QCOMPARE(lines.last(), QStringLiteral("2024-05-04 10:05:00  Printed on Board, 3 sheets"));

    // The history widget's own copy button puts the same text on the clipboard.
    runs.findChild<QPushButton *>(QStringLiteral("copyHistoryButton"))->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), runs.text());
}

QTEST_MAIN(TestWindowStatus)
#include "tst_windowstatus.moc"
