#pragma once

// A ZIP reader for the upload archive: stored and Deflate entries, one disk,
// no encryption, no ZIP64. Anything else is refused, never guessed at.
//
// The archive comes from outside, so nothing in it is trusted until checked:
// openArchive reads and checks the whole central directory, and extractAll
// checks every local header, every target name and the room left on the
// destination's disk before it writes anything.
// Each file is then written beside its target and renamed over it only once
// its size and CRC-32 are right, so a damaged entry never replaces a good
// file. A backslash in an entry name separates folders, as a slash does.
//
// The codes are the ones callers already know; each enumerator says when
// this reader returns it. All of them are found before the first file is
// written, except damaged data, which only inflating reveals.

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
        // Never returned: zlib is linked in, not loaded.
        ZlibInitFailed = 1,
        // The Deflate decoder could not be set up or failed in itself, or a
        // Deflate entry's file could not be written.
        ZlibError = 2,
        // The archive exists but is not a regular file (a FIFO, a device, a
        // folder) or cannot be opened; an output file cannot be opened; or
        // an entry we refuse to create, with a warning naming it
        // and why: a name that is absolute, climbs out of the folder, holds
        // a drive, a colon or NUL, or has more than MaxPathDepth parts; a
        // target or folder on its way that is a link; a link or other
        // special entry (CreateDirFailed when the entry is a folder).
        OpenFailed = 3,
        // The directory stops early, after at least one good record.
        PartiallyCorrupted = 4,
        // The directory or the data contradicts itself: a directory that
        // stops before its first good record, does not end where the end
        // record starts or holds more records than counted; entries
        // overlapping each other or the directory; duplicate names; sizes or
        // CRC-32 that do not match the data.
        Corrupted = 5,
        // Never returned: encrypted entries are refused as InvalidArchive.
        WrongPassword = 6,
        // extractAll without an open archive.
        NoOpenArchive = 7,
        // The archive file does not exist.
        FileNotFound = 8,
        // A read from the archive came back short.
        ReadFailed = 9,
        // A stored entry's file could not be written, or a Deflate entry's
        // data is invalid (zlib rejects it); or, with a warning, the
        // destination's file system has less room left than the entries
        // declare.
        WriteFailed = 10,
        // A seek in the archive failed.
        SeekFailed = 11,
        // A folder cannot be created, or a folder entry is refused for one
        // of the reasons of OpenFailed.
        CreateDirFailed = 12,
        // Never returned.
        InvalidDevice = 13,
        // Not an archive we can read: no end record, a feature we do not
        // support (ZIP64, several disks, encryption, a method other than
        // stored or Deflate), a local header without its signature, or an
        // archive beyond our bounds (too many entries, an entry or all of
        // them too large, an entry inflating beyond the ratio).
        InvalidArchive = 14,
        // A local header or data descriptor disagrees with its directory
        // record.
        HeaderConsistencyError = 15,
        // A caller's mistake (options we do not offer), never met in use.
        UnsupportedOptions = 16,
    };

    // What one archive may make us write, checked from its central directory
    // before anything is written; the declared sizes are then held to the
    // data while inflating. The largest event we plan for, 50,000
    // competitors, exports a splits file of 19.8 MB that deflates 4.4 to 1,
    // in an archive of a handful of entries at the top level. Each bound
    // leaves a wide margin above that; beyond one, openArchive refuses the
    // archive with InvalidArchive, and extractAll refuses too deep an entry
    // as it refuses a name, after a warning naming the archive, the entry
    // and the bound.
    //
    // One entry's size: 13 times that splits file.
    static constexpr qint64 MaxEntrySize = 256 * 1024 * 1024;
    // All entries together.
    static constexpr qint64 MaxTotalSize = 512 * 1024 * 1024;
    static constexpr int MaxEntries = 1000;
    // Parts of an entry's name, its folders and itself.
    static constexpr int MaxPathDepth = 32;
    // How many times its compressed size an entry may inflate to. Text
    // deflates some 4 to 1 and Deflate can reach about 1,030 to 1, but a
    // small file of one character repeated is real data too, so the ratio
    // is judged only for entries larger than RatioJudgedAbove.
    static constexpr qint64 MaxRatio = 100;
    static constexpr qint64 RatioJudgedAbove = 8 * 1024 * 1024;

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
    class Cursor;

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
        quint16 startDisk = 0;
        quint32 externalAttributes = 0;
        qint64 localHeaderOffset = 0;
        // Known once the local header is checked.
        qint64 dataOffset = 0;
        qint64 end = 0; // past the data and its descriptor, if any
    };

    // The end of central directory record's fields that we use.
    struct EndRecord
    {
        quint16 disk = 0;
        quint16 directoryDisk = 0;
        quint16 entriesOnDisk = 0;
        quint16 entryCount = 0;
        quint32 directorySize = 0;
        quint32 directoryOffset = 0;
    };

    static bool isDirectory(const Entry &entry);
    static QString entryName(const Entry &entry);
    static QString slashSeparated(const QString &name);
    static ErrorCode writeFailedCode(const Entry &entry);

    ErrorCode openRegularFile(const QString &path);
    ErrorCode readDirectory();
    ErrorCode checkBounds() const;
    ErrorCode checkRoom(const QString &destinationFolder) const;
    // The warning for an archive refused as a whole.
    void warnRefused(const QString &reason) const;
    static bool readDirectoryRecord(Cursor &records, Entry *entry);
    ErrorCode findEndRecord(EndRecord *end, qint64 *endOffset);
    ErrorCode checkEndRecord(const EndRecord &end, qint64 endOffset);
    ErrorCode checkDirectoryEntry(const Entry &entry) const;
    ErrorCode checkLocalHeader(Entry &entry);
    ErrorCode checkDataDescriptor(Entry &entry);
    ErrorCode checkOverlaps() const;
    ErrorCode checkTarget(const Entry &entry, const QString &destinationFolder,
                          QString *target) const;
    ErrorCode extractEntry(const Entry &entry, const QString &target);
    ErrorCode copyStored(const Entry &entry, QIODevice &out, quint32 *crc);
    ErrorCode inflateEntry(const Entry &entry, QIODevice &out, quint32 *crc);
    ErrorCode readAt(qint64 offset, char *data, qint64 size);
    ErrorCode readNext(char *data, qint64 size);

    QFile m_archive;
    QString m_archivePath; // opened by descriptor, so the file has no name of its own
    qint64 m_archiveSize = 0;
    qint64 m_directoryOffset = 0;
    QVector<Entry> m_entries;
    QByteArray m_input;
    QByteArray m_output;
};
