#pragma once

// Why a report run stopped, as data for the window: the warning lines say
// the same for the log.

#include <QString>

struct ReportProblem
{
    enum class Kind
    {
        None,
        NoVeskFolder,              // ~/Vesk does not exist at all
        NoCompetition,             // the index file is missing or names no usable folder
        CompetitionFileUnreadable, // the competition's header file cannot be read
        CompetitionFileInvalid,    // its first line lacks the fields needed
        ArchiveMissing,            // no upload archive
        ArchiveBroken,             // the archive cannot be read or extracted
        SplitsFileMissing,         // the archive holds no splits file of the expected name
        InputRefused,              // too large, not a regular file, a line too long
        NoWorkFolder,              // no usable temporary or work folder
        ReportNotWritten,          // the report file could not be written
    };

    Kind kind = Kind::None;
    QString file;   // the file concerned, where there is one
    QString detail; // why, in plain words
};
