#pragma once

// Where the results program keeps its files and where a report run writes.
//
// The results program writes under the user's home folder ("Vesk"); a run
// writes only to its work folder (see workfolder.h), in or under the
// temporary folder. Both folders are looked up on every call, so a changed
// $HOME or $TMPDIR takes effect at once. The pieces are joined as plain text
// with the platform's separator, without cleaning: an empty folder name from
// the index file gives two separators in a row and names no file, which the
// next step reports.

#include <QString>

namespace VeskPaths {

QString homeFolder();
QString tempFolder();

// Joins a folder and a name below it with the platform's separator.
QString join(const QString &folder, const QString &name);

// Under the home folder.
QString veskFolder();
QString indexFile();
QString uploadArchive();
QString competitionFile(const QString &folderName);

// In the work folder: the report file, and the folder that each run empties
// and extracts the upload archive into. Nothing an archive holds can land
// beside the report file or outlive the next run.
inline constexpr QLatin1String ReportFileName("VeskPrinter.html");
inline constexpr QLatin1String ExportFolderName("VeskPrinter-export");

// In the temporary folder where it is shared with other users: the work
// folder, "vesk-printer-" followed by the user's name.
inline constexpr QLatin1String PrivateFolderPrefix("vesk-printer-");
// In the user's runtime or cache folder: the work folder when the one in the
// temporary folder is taken.
inline constexpr QLatin1String FallbackFolderName("vesk-printer");

// In the work folder, for each copy of the program that runs at once: its
// lock file, and for every copy after the first the folder it works in.
QString copyLockName(int copyNumber);
QString copyFolderName(int copyNumber);

} // namespace VeskPaths
