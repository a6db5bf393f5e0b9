// A run's outcome in words: every line names the printer or says there is
// none, and names the classes a print leaves waiting.

#include "outcometext.h"

#include <QTest>

// Each row pairs a RunOutcome with the exact sentence OutcomeText::summary must return for it.
class TestOutcomeText : public QObject
{
    Q_OBJECT

private slots:
    void summary_data();
    void summary();
};

void TestOutcomeText::summary_data()
{
    QTest::addColumn<RunOutcome>("outcome");
    QTest::addColumn<QString>("text");

    RunOutcome noPrinter;
    noPrinter.kind = RunOutcome::Kind::PrintFailed;
    noPrinter.printFailure = PrintFailure::NoPrinter;
    noPrinter.reason = QStringLiteral("no printer is installed");
    // The printer field is left empty, so the sentence names no printer. It says "no printer is
    // chosen" rather than repeating the reason field.
    QTest::newRow("no printer chosen") << noPrinter << "Failed to print: no printer is chosen";

    // Copying keeps the PrintFailed kind. With a printer set, the sentence gains "on Board_A4" and
    // ends with the reason as given.
    RunOutcome stopped = noPrinter;
    stopped.printer = QStringLiteral("Board_A4");
    stopped.printFailure = PrintFailure::PrinterStopped;
    stopped.reason = QStringLiteral("printer is stopped");
    QTest::newRow("printer stopped")
        << stopped << "Failed to print on Board_A4: printer is stopped";

    RunOutcome partly;
    partly.kind = RunOutcome::Kind::Printed;
    partly.printer = QStringLiteral("Board_A4");
    partly.sheets = 2;
    partly.classes = QStringList{QStringLiteral("Score 60")};
    partly.heldClasses = QStringList{QStringLiteral("H21"), QStringLiteral("D21")};
    // Two held classes take the plural "classes wait" and are listed in the order they were
    // stored, H21 then D21.
    QTest::newRow("printed, two held")
        << partly
        << "Printed on Board_A4, 2 sheets; classes Score 60; 2 classes wait for the rule: H21, D21";

    RunOutcome held;
    held.kind = RunOutcome::Kind::HeldBack;
    held.heldClasses = QStringList{QStringLiteral("H21")};
    // A single held class takes the singular "class waits". A HeldBack outcome with no printer
    // names none.
    QTest::newRow("one held") << held << "Held back: 1 class waits for the rule: H21";
}

void TestOutcomeText::summary()
{
    QFETCH(RunOutcome, outcome);
    QFETCH(QString, text);

    QCOMPARE(OutcomeText::summary(outcome), text);
}

QTEST_GUILESS_MAIN(TestOutcomeText)
#include "tst_outcometext.moc"
