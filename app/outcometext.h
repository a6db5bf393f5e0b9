#pragma once

// A run's outcome in plain words: one line for the status and the history,
// and, for a failure, what the user can do about it.

#include "runoutcome.h"

#include <QString>

namespace OutcomeText {

// "Printed on Board, 2 sheets", "Skipped: no change in results", ...
QString summary(const RunOutcome &outcome);
// For a failure, its cause and the user's next step; empty otherwise.
QString advice(const RunOutcome &outcome);
// The line the history keeps: the date and time, then the summary.
QString historyLine(const QDateTime &time, const QString &text);
// The same line for a text that came `times` times in a row, the first at
// `since`: "... Skipped: no change in results (4 times since 12:31:02)".
QString repeatedHistoryLine(const QDateTime &time, const QString &text, int times,
                            const QDateTime &since);

} // namespace OutcomeText
