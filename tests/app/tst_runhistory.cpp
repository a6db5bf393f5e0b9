// The history of runs: a run that says what the newest line says folds into
// it with a count and the time it began, anything else starts a new line, and
// the list keeps its bound.

#include "runhistory.h"

#include <QTest>

class TestRunHistory : public QObject
{
    Q_OBJECT

private slots:
    void repeatsFoldIntoTheNewestLine();
    void keepsItsBound();
};

namespace {

// Only kind and time vary between calls. Printer and sheet count are fixed, so two outcomes of one
// kind differ in nothing but their time and can fold together.
RunOutcome outcomeAt(RunOutcome::Kind kind, const QString &time)
{
    RunOutcome outcome;
    outcome.kind = kind;
    outcome.printer = QStringLiteral("Board_A4");
    outcome.sheets = 2;
    outcome.time = QDateTime::fromString(QStringLiteral("2026-06-06 ") + time,
                                         QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return outcome;
}

} // namespace

void TestRunHistory::repeatsFoldIntoTheNewestLine()
{
    using Kind = RunOutcome::Kind;
    RunHistory history;
    // Expected text, newest first. The 10:00 skip stays alone because the print at 10:03 comes
    // between. The three skips from 10:06 to 10:12 fold into one line, stamped with the last time
    // and counting from the first.
    history.add(outcomeAt(Kind::Unchanged, QStringLiteral("10:00:00")));
    history.add(outcomeAt(Kind::Printed, QStringLiteral("10:03:00")));
    history.add(outcomeAt(Kind::Unchanged, QStringLiteral("10:06:00")));
    history.add(outcomeAt(Kind::Unchanged, QStringLiteral("10:09:00")));
    history.add(outcomeAt(Kind::Unchanged, QStringLiteral("10:12:00")));
    RunOutcome failed = outcomeAt(Kind::PrintFailed, QStringLiteral("10:15:00"));
    failed.printFailure = PrintFailure::PrinterStopped;
    failed.reason = QStringLiteral("printer is stopped");
    history.add(failed);

    QCOMPARE(history.text(),
             QStringLiteral("2026-06-06 10:15:00  Failed to print on Board_A4: printer is stopped\n"
                            "2026-06-06 10:12:00  Skipped: no change in results"
                            " (3 times since 10:06:00)\n"
                            "2026-06-06 10:03:00  Printed on Board_A4, 2 sheets\n"
                            "2026-06-06 10:00:00  Skipped: no change in results\n"));
}

void TestRunHistory::keepsItsBound()
{
    RunHistory history;
    // Notes 0 to MaxLines + 9 go in, each with its own text so none fold. The ten oldest, 0 to 9,
    // fall off, which leaves the newest on top and note 10 at the bottom.
    for (int i = 0; i < RunHistory::MaxLines + 10; ++i)
        history.addNote(QStringLiteral("note %1").arg(i));

    const QStringList lines = history.text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), RunHistory::MaxLines);
    QVERIFY(lines.first().endsWith(QStringLiteral("note %1").arg(RunHistory::MaxLines + 9)));
    QVERIFY(lines.last().endsWith(QLatin1String("note 10")));
}

QTEST_MAIN(TestRunHistory)
#include "tst_runhistory.moc"
