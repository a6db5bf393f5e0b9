// A long run on the private print server: hundreds of report runs while the
// results change at random between a few states. Every change comes out
// exactly once and in order, no unchanged page comes out, and the results
// program's folder holds afterwards exactly what the test last wrote there.

#include "mainwindow.h"
#include "pageprinter.h"
#include "printcycle.h"
#include "windowsettings.h"

#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <algorithm>
#include <optional>

#include "testsupport.h"

namespace {

const QString Queue = QStringLiteral("Vesk_A");
const QString NoChange = QStringLiteral("Skipped write to printer, no change in results");
// Each run loads its page in a fresh view, which takes a few seconds here;
// VESK_SOAK_CYCLES asks for a longer run.
const int DefaultCycles = 300;
const int States = 5;
const quint32 RandomSeed = 20240414;
const int WaitMs = 60000;
// Every job the run sends may still be in the spooler at its end.
const int SpoolerWaitMs = 600000;

// Every file under `folder`, by its path relative to it, with its bytes.
using FolderContents = QMap<QString, QByteArray>;

FolderContents readFolder(const QString &folder)
{
    FolderContents contents;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        contents.insert(path.mid(folder.size()), readFile(path));
    }
    return contents;
}

// Writes every file of `contents` under `folder` as the results program
// does: each one rewritten in place, whether or not it changed.
bool writeFolder(const QString &folder, const FolderContents &contents)
{
    for (auto it = contents.cbegin(); it != contents.cend(); ++it) {
        if (!writeFile(folder + it.key(), it.value()))
            return false;
    }
    return true;
}

int jobNumber(const QString &job)
{
    static const QRegularExpression pattern(QStringLiteral("-(\\d+)\\.pdf$"));
    return pattern.match(job).captured(1).toInt();
}

QString title(int state)
{
    return QStringLiteral("Soak Cup state %1").arg(state);
}

} // namespace

class TestSoak : public QObject
{
    Q_OBJECT

public:
private slots:
    void everyChangePrintedOnce();
};

void TestSoak::everyChangePrintedOnce()
{
    const CaptureFolder jobs;
    QVERIFY2(jobs.isAvailable(), "run through ctest, which starts the private print server");
    ScratchHome scratch;
    const QString vesk = scratch.home() + QStringLiteral("/Vesk");

    // The same competitors in every state, more of them finished each time.
    QVector<FolderContents> states;
    for (int state = 0; state < States; ++state) {
        QVERIFY(scratch.writeEvent(12, 41, (state + 1.0) / States, title(state)));
        states.append(readFolder(vesk));
        QCOMPARE(states.constLast().keys(), states.constFirst().keys());
    }

    WarningLog log;
    // Periodic printing left on by an earlier run would print at once.
    WindowSettings::clear();
    MainWindow window;
    window.findChild<QComboBox *>(QStringLiteral("comboBoxPrinter"))->setCurrentText(Queue);
    // No periodic run comes between the test's own.
    window.findChild<QSpinBox *>(QStringLiteral("spinBoxInterval"))->setValue(99);
    auto *printer = window.printCycle()->findChild<PagePrinter *>();
    QSignalSpy idle(printer, &PagePrinter::idle);

    const QSet<QString> before = jobs.jobs();
    QRandomGenerator random(RandomSeed);
    QVector<int> printedStates;
    int unchangedRuns = 0;
    int lastWritten = States - 1; // what writeEvent left behind
    const int cycles = qEnvironmentVariableIsSet("VESK_SOAK_CYCLES")
                           ? qEnvironmentVariableIntValue("VESK_SOAK_CYCLES")
                           : DefaultCycles;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        // The program never writes under the results program's folder.
        QCOMPARE(readFolder(vesk), states.at(lastWritten));
        const int state = random.bounded(States);
        QVERIFY(writeFolder(vesk, states.at(state)));
        lastWritten = state;

        const bool changed = printedStates.isEmpty() || printedStates.constLast() != state;
        const int skipsBefore = log.count(NoChange);
        idle.clear();
        invokeSlot(&window, "printPage");
        QVERIFY2(
            waitUntil([&] { return !idle.isEmpty() || log.count(NoChange) > skipsBefore; }, WaitMs),
            qPrintable(QStringLiteral("cycle %1: no outcome").arg(cycle)));
        if (changed) {
            QVERIFY2(!idle.isEmpty() && log.count(NoChange) == skipsBefore,
                     qPrintable(QStringLiteral("cycle %1: change not printed").arg(cycle)));
            printedStates.append(state);
        } else {
            QVERIFY2(idle.isEmpty() && log.count(NoChange) == skipsBefore + 1,
                     qPrintable(QStringLiteral("cycle %1: unchanged page printed").arg(cycle)));
            ++unchangedRuns;
        }
    }
    QCOMPARE(readFolder(vesk), states.at(lastWritten));
    // A seed that changed nothing, or everything, would test little.
    QVERIFY(unchangedRuns > 0 && printedStates.size() > cycles / 2);

    QStringList printed = jobs.newJobsWhenIdle(before, SpoolerWaitMs);
    std::sort(printed.begin(), printed.end(),
              [](const QString &a, const QString &b) { return jobNumber(a) < jobNumber(b); });
    QCOMPARE(printed.size(), printedStates.size());
    // Each page shows the results of its change; pages of one state are alike.
    QMap<int, QString> textOfState;
    for (int i = 0; i < printed.size(); ++i) {
        QCOMPARE(jobQueue(printed.at(i)), Queue);
        const int state = printedStates.at(i);
        // The time of printing differs from print to print.
        static const QRegularExpression printedAt(
            QStringLiteral("printed \\d+ \\w+ \\d{4}, \\d\\d:\\d\\d"));
        const QString text =
            pdfText(jobs.filePath(printed.at(i))).replace(printedAt, QStringLiteral("printed"));
        QVERIFY2(text.contains(title(state)), qPrintable(printed.at(i)));
        if (!textOfState.contains(state))
            textOfState.insert(state, text);
        QVERIFY2(text == textOfState.value(state), qPrintable(printed.at(i)));
    }
    QCOMPARE(textOfState.size(), QSet<int>(printedStates.cbegin(), printedStates.cend()).size());
    QCOMPARE(log.count(NoChange), unchangedRuns);
}

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
