#pragma once

// Where the results program keeps its files and where a report run writes.
//
// The results program writes under the user's home folder ("Vesk"); a run
// writes only to the temporary folder. Both folders are looked up on every
// call, so a changed $HOME or $TMPDIR takes effect at once. The pieces are
// joined as plain text with the platform's separator, without cleaning: an
// empty folder name from the index file gives two separators in a row and
// names no file, which the next step reports.

#include <QString>

namespace VeskPaths {

QString HomeFolder();
QString TempFolder();

// Under the home folder.
QString IndexFile();
QString UploadArchive();
QString CompetitionFile(const QString &competitionFolder);

// In the temporary folder.
inline constexpr QLatin1String ReportFileName("VeskPrinter.html");
QString InTempFolder(const QString &name);

} // namespace VeskPaths
