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
QString historyLine(const RunOutcome &outcome);
QString historyLine(const QDateTime &time, const QString &text);

} // namespace OutcomeText
