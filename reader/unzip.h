#pragma once

// A ZIP reader for the upload archive: stored and Deflate entries, one disk,
// no encryption, no ZIP64. Anything else is refused, never guessed at.
//
// The archive comes from outside, so nothing in it is trusted until checked:
// openArchive reads and checks the whole central directory, and extractAll
// checks every local header and every target name before it writes anything.
// Each file is then written beside its target and renamed over it only once
// its size and CRC-32 are right, so a damaged entry never replaces a good
// file.
//
// Codes where the archive, not the disk, is at fault:
//   14  not an archive we can read: no end record, or a feature we do not
//       support (ZIP64, several disks, encryption, a method other than
//       stored or Deflate), or a local header without its signature;
//    4  the directory stops early, after at least one good record (5 when
//       not even the first record is good);
//    5  the directory or the data contradicts itself: a directory that does
//       not end where the end record starts or holds more records than
//       counted, entries overlapping each other or the directory, duplicate
//       names, sizes or CRC-32 that do not match the data;
//   15  a local header or data descriptor disagrees with its directory
//       record;
//   10  Deflate data that zlib rejects (the code the callers know for it);
//    3  an entry we refuse to create, with a warning naming it and why: a
//       name that is absolute, climbs out of the folder, holds a drive, a
//       colon or NUL; a target or folder on its way that is a link; a link or
//       other special entry (12 when the entry is a folder). A backslash in a
//       name separates folders, as a slash does.
// All of these are found before the first file is written.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVector>

class UnZip
{
public:
    enum ErrorCode
    {
        Ok = 0,
        ZlibInitFailed = 1,
        ZlibError = 2,
        OpenFailed = 3,
        PartiallyCorrupted = 4,
        Corrupted = 5,
        WrongPassword = 6,
        NoOpenArchive = 7,
        FileNotFound = 8,
        ReadFailed = 9,
        WriteFailed = 10,
        SeekFailed = 11,
        CreateDirFailed = 12,
        InvalidDevice = 13,
        InvalidArchive = 14,
        HeaderConsistencyError = 15,
        // A caller's mistake (options we do not offer), never met in use.
        UnsupportedOptions = 16,
    };

    enum ExtractionOption
    {
        // Entries go to their stored folder paths under the destination.
        ExtractPaths = 1,
    };

    UnZip();
    ~UnZip();
    UnZip(const UnZip &) = delete;
    UnZip &operator=(const UnZip &) = delete;

    // Opens the archive and reads its central directory; on any nonzero code
    // no archive is left open.
    int openArchive(const QString &path);

    // Writes every entry under `destinationFolder`; the code of the first
    // entry that failed otherwise. `options` must be ExtractPaths.
    int extractAll(const QString &destinationFolder, int options);

    void closeArchive();

private:
    // One file or folder as its central directory record describes it.
    struct Entry
    {
        QByteArray rawName;
        quint16 flags = 0;
        quint16 method = 0;
        quint32 crc = 0;
        quint32 compressedSize = 0;
        quint32 uncompressedSize = 0;
        quint16 madeBy = 0;
        quint32 externalAttributes = 0;
        qint64 localHeaderOffset = 0;
        // Known once the local header is checked.
        qint64 dataOffset = 0;
        qint64 end = 0; // past the data and its descriptor, if any
    };

    static bool isDirectory(const Entry &entry);
    static QString entryName(const Entry &entry);
    static QString slashSeparated(const QString &name);
    static int writeFailedCode(const Entry &entry);

    int readDirectory();
    int checkLocalHeader(Entry &entry);
    int checkOverlaps() const;
    int checkTarget(const Entry &entry, const QString &destinationFolder, QString *target) const;
    int extractEntry(const Entry &entry, const QString &target);
    int copyStored(const Entry &entry, QIODevice &out, quint32 *crc);
    int inflateEntry(const Entry &entry, QIODevice &out, quint32 *crc);
    int readAt(qint64 offset, char *data, qint64 size);
    int readNext(char *data, qint64 size);

    QFile m_archive;
    qint64 m_archiveSize = 0;
    qint64 m_directoryOffset = 0;
    QVector<Entry> m_entries;
    QByteArray m_input;
    QByteArray m_output;
};
