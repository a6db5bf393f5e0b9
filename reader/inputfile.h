#pragma once

// Opening and reading the files a run takes from outside.
//
// Those files are written by another program, or by whoever can write where
// they stand, so nothing about them is taken for granted: only a regular file
// is read (a FIFO would hold the run at its open, a device such as /dev/zero
// would never end), its size has a bound, and so does every line read from
// it. The open itself never waits.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

// Each bound sits well above what the largest real event needs. Measured on
// an event of 50,000 competitors made by scripts/make_event.py: a splits file
// of 19.8 MB (50,001 lines, the longest 570 bytes) in an upload archive of
// 4.5 MB; index and header files of a few hundred bytes, of which only the
// first line is read.
namespace InputBound {

// One line, its line end included: the first line of the index and header
// files, and every line of the splits file.
inline constexpr qint64 LineBytes = 64 * 1024;
// The splits file, as extracted (more than six times the 50,000 event).
inline constexpr qint64 SplitsFileBytes = 128 * 1024 * 1024;
// The upload archive, large enough to hold that splits file even stored.
inline constexpr qint64 UploadArchiveBytes = 128 * 1024 * 1024;
// The index and header files; only their first line is read.
inline constexpr qint64 IndexFileBytes = 16 * 1024 * 1024;
inline constexpr qint64 CompetitionFileBytes = 16 * 1024 * 1024;

} // namespace InputBound

enum class InputOpen
{
    Opened,
    CannotOpen, // missing, or no right to read it
    Refused,    // not a regular file, larger than its bound, or a link
};

enum class LinkRule
{
    Follow,
    Refuse, // a link at the file's own name is refused
};

// Opens `path` as `file` (in text mode unless `mode` says otherwise) when
// it is a regular file of at most `maxBytes` bytes; otherwise `reason` says
// why not, in plain words.
InputOpen openInputFile(QFile &file, const QString &path, qint64 maxBytes, LinkRule links,
                        QString *reason,
                        QIODevice::OpenMode mode = QIODevice::ReadOnly | QIODevice::Text);

// Reads the next line, its line end included, into `line`; false when the
// line is longer than `maxBytes` (`line` then holds only its start).
bool readBoundedLine(QFile &file, qint64 maxBytes, QByteArray *line);

// "64 KiB", "128 MiB": a bound as a user reads it.
QString boundText(qint64 bytes);
