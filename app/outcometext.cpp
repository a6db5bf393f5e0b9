/*
 * Turns a RunOutcome into translated text for the status line, the advice and the run history.
 * summary gives one line for each kind of outcome. advice gives what the user can do, but only for
 * the failing kinds. historyLine and repeatedHistoryLine put a timestamp in front of such a line.
 * The helpers in the anonymous namespace build the shared pieces: counts with singular forms,
 * lists of class names, how a job ended, and the advice for print and report failures. All strings
 * go through the translation context "OutcomeText".
 */
#include "outcometext.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

QString tr(const char *text)
{
    // These are free functions with no QObject tr(), so this wrapper fixes the translation context
    // for every string in the file.
    return QCoreApplication::translate("OutcomeText", text);
}

QString sheets(int count)
{
    // Exactly 1 takes the singular; 0 and every other count take the plural, as in "0 sheets".
    return count == 1 ? tr("1 sheet") : tr("%1 sheets").arg(count);
}

QString classesWaiting(const QStringList &classes)
{
    const QString names = classes.join(QStringLiteral(", "));
    // For example, {"H21", "D21"} gives "2 classes wait for the rule: H21, D21". The two arg calls
    // fill %1 and then %2 in turn.
    return classes.size() == 1
               ? tr("1 class waits for the rule: %1").arg(names)
               : tr("%1 classes wait for the rule: %2").arg(classes.size()).arg(names);
}

QString classesSuffix(const RunOutcome &outcome)
{
    // Returns an empty string when there are no classes, so summary appends nothing.
    return outcome.classes.isEmpty()
               ? QString()
               : tr("; classes %1").arg(outcome.classes.join(QStringLiteral(", ")));
}

// The changed classes a print left for a later one, named.
QString heldSuffix(const RunOutcome &outcome)
{
    // Carries its own "; " separator so it can follow classesSuffix or the main text directly.
    return outcome.heldClasses.isEmpty()
               ? QString()
               : QStringLiteral("; ") + classesWaiting(outcome.heldClasses);
}

QString waitingJobs(int count)
{
    return count == 1 ? tr("1 job waiting") : tr("%1 jobs waiting").arg(count);
}

// How a job ended without printing, with the printer's reasons where given.
QString jobEnd(const RunOutcome &outcome)
{
    QString how;
    // Completed leaves how empty, so the result is then only the parenthesised reason, or nothing
    // at all.
    switch (outcome.jobEnd) {
    case JobEnd::Cancelled:
        how = tr("the job was cancelled");
        break;
    case JobEnd::Aborted:
        how = tr("the job was aborted");
        break;
    case JobEnd::Stopped:
        how = tr("the job was stopped");
        break;
    case JobEnd::Vanished:
        how = tr("the print system no longer knows the job");
        break;
    case JobEnd::Completed:
        break;
    }
    // The two-argument arg fills both markers in one pass, so a "%" inside the printer's reason is
    // not read as a marker.
    return outcome.reason.isEmpty() ? how : tr("%1 (%2)").arg(how, outcome.reason);
}

QString printFailureAdvice(const RunOutcome &outcome)
{
    const QString &printer = outcome.printer;
    // Each failure kind gets one sentence, naming the printer where it matters. None falls through
    // to the generic line at the end.
    switch (outcome.printFailure) {
    case PrintFailure::NoPrinter:
        return tr("No printer is chosen: choose one here, or add one in the printer settings if "
                  "none is listed.");
    case PrintFailure::UnknownPrinter:
        return tr("Printer %1 is not known to the print system: connect it, or choose another "
                  "printer.")
            .arg(printer);
    case PrintFailure::PrinterStopped:
        return tr("Printer %1 is stopped: resume it in the printer settings.").arg(printer);
    case PrintFailure::NotAccepting:
        return tr("Printer %1 does not accept jobs: let it accept jobs in the printer settings.")
            .arg(printer);
    case PrintFailure::PrintSystemSilent:
        return tr("The print system did not answer in time: check that it is running; the next "
                  "run tries again.");
    case PrintFailure::RenderFailed:
        return tr("The page could not be made ready for printing (%1): the next run tries again; "
                  "close other programs if memory is short.")
            .arg(outcome.reason);
    case PrintFailure::PaperUnusable:
        return tr("Printer %1 cannot print results on its paper (%2): set a larger paper in the "
                  "printer settings, or choose another printer.")
            .arg(printer, outcome.reason);
    case PrintFailure::Refused:
        return tr("The print system did not take the page for %1 (%2): look at the printer's "
                  "queue; the next run tries again.")
            .arg(printer, outcome.reason);
    case PrintFailure::None:
        break;
    }
    return tr("The page was not printed on %1 (%2): the next run tries again.")
        .arg(printer, outcome.reason);
}

QString reportProblemAdvice(const ReportProblem &problem)
{
    const QString &file = problem.file;
    switch (problem.kind) {
    case ReportProblem::Kind::NoVeskFolder:
        // path() drops the file name, so the message names the folder that was searched;
        // "/a/b/c.txt", for instance, gives "/a/b".
        return tr("No Vesk folder in %1: is the results program running on this computer?")
            .arg(QFileInfo(file).path());
    case ReportProblem::Kind::NoCompetition:
        return tr("The results program names no competition (%1: %2): open the competition in "
                  "the results program.")
            .arg(file, problem.detail);
    case ReportProblem::Kind::CompetitionFileUnreadable:
        return tr("The competition file %1 cannot be read (%2): check that the results program "
                  "wrote it.")
            .arg(file, problem.detail);
    case ReportProblem::Kind::CompetitionFileInvalid:
        return tr("The competition file %1 is not usable (%2): save the competition again in the "
                  "results program.")
            .arg(file, problem.detail);
    case ReportProblem::Kind::ArchiveMissing:
        return tr("No upload archive %1 yet: let the results program write its upload; the next "
                  "run looks again.")
            .arg(file);
    case ReportProblem::Kind::ArchiveBroken:
        return tr("The upload archive %1 is broken (%2): the next archive the results program "
                  "writes is printed.")
            .arg(file, problem.detail);
    case ReportProblem::Kind::SplitsFileMissing:
        return tr("The upload archive holds no results file %1 (%2): check the competition's "
                  "upload in the results program.")
            .arg(file, problem.detail);
    case ReportProblem::Kind::InputRefused:
        return tr("%1 was not read (%2): the next good file from the results program is printed.")
            .arg(file, problem.detail);
    case ReportProblem::Kind::NoWorkFolder:
        return tr("No safe folder to work in at %1 (%2): check the temporary folder.")
            .arg(file, problem.detail);
    case ReportProblem::Kind::ReportNotWritten:
        return tr("The page file %1 could not be written (%2): check the free disk space.")
            .arg(file, problem.detail);
    case ReportProblem::Kind::None:
        break;
    }
    // Kind None uses the detail as it stands, or a generic sentence when there is no detail.
    return problem.detail.isEmpty() ? tr("The results could not be read.") : problem.detail;
}

} // namespace

namespace OutcomeText {

QString summary(const RunOutcome &outcome)
{
    // For example, Printed on printer "P" with 2 sheets, classes {A} and nothing held gives
    // "Printed on P, 2 sheets; classes A". A reprint changes only the opening words.
    switch (outcome.kind) {
    case RunOutcome::Kind::Sent:
        return (outcome.reprint ? tr("Sent again to %1 (%2)") : tr("Sent to %1 (%2)"))
                   .arg(outcome.printer, waitingJobs(outcome.waitingJobs)) +
               classesSuffix(outcome) + heldSuffix(outcome);
    case RunOutcome::Kind::Printed:
        return (outcome.reprint ? tr("Printed again on %1, %2") : tr("Printed on %1, %2"))
                   .arg(outcome.printer, sheets(outcome.sheets)) +
               classesSuffix(outcome) + heldSuffix(outcome);
    case RunOutcome::Kind::Withdrawn:
        // Names the job number that was withdrawn, not the classes it held.
        return tr("Withdrawn from %1: job %2 replaced by newer results")
            .arg(outcome.printer)
            .arg(outcome.job);
    case RunOutcome::Kind::JobFailed:
        return tr("Not printed on %1: %2").arg(outcome.printer, jobEnd(outcome)) +
               classesSuffix(outcome);
    case RunOutcome::Kind::Stalled: {
        // The three arg calls fill %1, %2 and %3 in order: the printer, the minutes and the
        // waiting-job count.
        QString line = tr("%1 has not printed for %2 minutes: %3 \u2014 check paper and cable")
                           .arg(outcome.printer)
                           .arg(outcome.stalledMinutes)
                           .arg(waitingJobs(outcome.waitingJobs));
        if (!outcome.reason.isEmpty())
            line += tr(" (%1)").arg(outcome.reason);
        return line;
    }
    case RunOutcome::Kind::Unchanged:
        return tr("Skipped: no change in results");
    case RunOutcome::Kind::HeldBack:
        return tr("Held back: %1").arg(classesWaiting(outcome.heldClasses));
    case RunOutcome::Kind::ReportFailed:
        // Without a problem file, the outcome's own reason is shown; with one, the file and its
        // detail are shown.
        if (outcome.problem.file.isEmpty())
            return tr("Failed: %1").arg(outcome.reason);
        return tr("Failed: %1: %2").arg(outcome.problem.file, outcome.problem.detail);
    case RunOutcome::Kind::LoadFailed:
        return tr("Failed: the results page did not load");
    case RunOutcome::Kind::PrintFailed:
        // An empty printer name means that none was chosen, so no reason is shown.
        if (outcome.printer.isEmpty())
            return tr("Failed to print: no printer is chosen");
        return tr("Failed to print on %1: %2").arg(outcome.printer, outcome.reason);
    }
    // Reached only for a kind value outside the enumerators listed, and gives an empty line.
    return QString();
}

QString advice(const RunOutcome &outcome)
{
    // Only these five kinds give advice; every other kind, such as Sent, Printed, Unchanged,
    // HeldBack or Withdrawn, gives an empty string.
    switch (outcome.kind) {
    case RunOutcome::Kind::ReportFailed:
        return reportProblemAdvice(outcome.problem);
    case RunOutcome::Kind::LoadFailed:
        return tr("The results page did not load: the next run tries again.");
    case RunOutcome::Kind::PrintFailed:
        return printFailureAdvice(outcome);
    case RunOutcome::Kind::JobFailed:
        return tr("%1 did not print a page (%2): the next run prints those results again.")
            .arg(outcome.printer, jobEnd(outcome));
    case RunOutcome::Kind::Stalled:
        return tr("%1 has printed nothing for %2 minutes and %3: check its paper, cable and "
                  "queue.")
            .arg(outcome.printer)
            .arg(outcome.stalledMinutes)
            .arg(waitingJobs(outcome.waitingJobs));
    default:
        return QString();
    }
}

QString historyLine(const QDateTime &time, const QString &text)
{
    // The full date and time, then two spaces, then the text.
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("  ") + text;
}

QString repeatedHistoryLine(const QDateTime &time, const QString &text, int times,
                            const QDateTime &since)
{
    // The date is added only when the first occurrence fell on another day. Three repeats since
    // 09:15:00 on the same day, for example, end in " (3 times since 09:15:00)".
    const QString sinceText =
        since.toString(since.date() == time.date() ? QStringLiteral("HH:mm:ss")
                                                   : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return historyLine(time, text) + tr(" (%1 times since %2)").arg(times).arg(sinceText);
}

} // namespace OutcomeText
