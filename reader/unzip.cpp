#include "unzip.h"

#include "inputfile.h"
#include "safepath.h"
#include "warningquote.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStorageInfo>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace {

namespace Warning {
constexpr char ArchiveRefused[] = "Archive %1 refused: %2";
constexpr char EntryRefused[] = "Archive entry %1 of %2 refused: %3";
} // namespace Warning

constexpr quint32 LocalHeaderSignature = 0x04034b50;
constexpr quint32 DirectoryRecordSignature = 0x02014b50;
constexpr quint32 EndRecordSignature = 0x06054b50;
constexpr quint32 Zip64LocatorSignature = 0x07064b50;
constexpr quint32 DescriptorSignature = 0x08074b50;

constexpr qint64 LocalHeaderSize = 30;
constexpr qint64 DirectoryRecordSize = 46;
constexpr qint64 EndRecordSize = 22;
constexpr qint64 MaxCommentSize = 0xFFFF;
constexpr qint64 Zip64LocatorSize = 20;
constexpr qint64 DescriptorSize = 12; // CRC-32, compressed and uncompressed size
constexpr qint64 SignedDescriptorSize = 16;

constexpr quint16 Zip64Marker16 = 0xFFFF;
constexpr quint32 Zip64Marker32 = 0xFFFFFFFF;

constexpr quint16 MethodStored = 0;
constexpr quint16 MethodDeflate = 8;

constexpr quint16 FlagEncrypted = 0x0001;
constexpr quint16 FlagDescriptor = 0x0008;
constexpr quint16 FlagStrongEncryption = 0x0040;
constexpr quint16 FlagUtf8 = 0x0800;
constexpr quint16 FlagMaskedHeader = 0x2000;
constexpr quint16 UnsupportedFlags = FlagEncrypted | FlagStrongEncryption | FlagMaskedHeader;

// Unix file type in the upper half of the external attributes.
constexpr quint32 UnixTypeMask = 0170000;
constexpr quint32 UnixRegularFile = 0100000;
constexpr quint32 UnixDirectory = 0040000;

// Large enough that zlib and the disk, not our loop, set the pace.
constexpr qint64 BufferSize = 256 * 1024;

} // namespace

// Reads a record's little-endian fields front to back. The caller has made
// sure the bytes are there: a record's fixed part is read whole, or not at
// all.
class UnZip::Cursor
{
public:
    Cursor(const char *data, qint64 size) : m_data(data), m_left(size) {}

    quint16 u16() { return take<quint16>(); }
    quint32 u32() { return take<quint32>(); }
    QByteArray bytes(qint64 size)
    {
        const QByteArray taken(m_data, size);
        skip(size);
        return taken;
    }
    void skip(qint64 size)
    {
        Q_ASSERT(size <= m_left);
        m_data += size;
        m_left -= size;
    }
    qint64 left() const { return m_left; }

private:
    template<typename T> T take()
    {
        const T value = qFromLittleEndian<T>(m_data);
        skip(qint64(sizeof(T)));
        return value;
    }

    const char *m_data;
    qint64 m_left;
};

UnZip::UnZip() = default;

UnZip::~UnZip()
{
    closeArchive();
}

void UnZip::closeArchive()
{
    m_archive.close();
    m_archivePath.clear();
    m_entries.clear();
    m_archiveSize = 0;
    m_directoryOffset = 0;
}

int UnZip::openArchive(const QString &path)
{
    closeArchive();
    if (!QFileInfo::exists(path))
        return FileNotFound;
    if (const ErrorCode code = openRegularFile(path))
        return code;
    m_archivePath = path;
    m_archiveSize = m_archive.size();
    ErrorCode code = readDirectory();
    if (code == Ok)
        code = checkBounds();
    if (code != Ok)
        closeArchive();
    return code;
}

// Only a regular file is read, checked on its descriptor; its size is the
// caller's to bound (the directory's bounds follow).
UnZip::ErrorCode UnZip::openRegularFile(const QString &path)
{
    // Unbuffered: every read is already a large block of our own.
    constexpr QIODevice::OpenMode ReadMode = QIODevice::ReadOnly | QIODevice::Unbuffered;
    QString reason;
    return openInputFile(m_archive, path, std::numeric_limits<qint64>::max(), LinkRule::Follow,
                         &reason, ReadMode) == InputOpen::Opened
               ? Ok
               : OpenFailed;
}

UnZip::ErrorCode UnZip::readAt(qint64 offset, char *data, qint64 size)
{
    if (!m_archive.seek(offset))
        return SeekFailed;
    return readNext(data, size);
}

UnZip::ErrorCode UnZip::readNext(char *data, qint64 size)
{
    while (size > 0) {
        const qint64 got = m_archive.read(data, size);
        if (got <= 0)
            return ReadFailed;
        data += got;
        size -= got;
    }
    return Ok;
}

UnZip::ErrorCode UnZip::readDirectory()
{
    EndRecord end;
    qint64 endOffset = 0;
    if (const ErrorCode code = findEndRecord(&end, &endOffset))
        return code;
    if (const ErrorCode code = checkEndRecord(end, endOffset))
        return code;

    m_directoryOffset = end.directoryOffset;
    // 64-bit sums: offset plus size must not wrap round to look in bounds.
    const qint64 directoryEnd = qint64(end.directoryOffset) + end.directorySize;
    const qint64 available = qMin(directoryEnd, endOffset) - end.directoryOffset;
    QByteArray directory(available, Qt::Uninitialized);
    if (const ErrorCode code = readAt(end.directoryOffset, directory.data(), available))
        return code;

    m_entries.reserve(int(qMin<qint64>(end.entryCount, available / DirectoryRecordSize)));
    Cursor records(directory.constData(), available);
    for (int i = 0; i < end.entryCount; ++i) {
        const ErrorCode cutShort = m_entries.isEmpty() ? Corrupted : PartiallyCorrupted;
        Entry entry;
        if (!readDirectoryRecord(records, &entry))
            return cutShort;
        if (const ErrorCode code = checkDirectoryEntry(entry))
            return code;
        m_entries.append(entry);
    }
    // The directory must hold exactly the records counted and end where the
    // end record starts; anything else means one of them lies.
    if (records.left() != 0 || directoryEnd != endOffset)
        return Corrupted;
    return Ok;
}

void UnZip::warnRefused(const QString &reason) const
{
    qWarning("%s", qUtf8Printable(QString::fromLatin1(Warning::ArchiveRefused)
                                      .arg(streamedForWarning(m_archivePath), reason)));
}

// Refuses, from the directory alone, an archive that would make us write
// more than we ever need to.
UnZip::ErrorCode UnZip::checkBounds() const
{
    const auto refuse = [this](const QString &reason) {
        warnRefused(reason);
        return InvalidArchive;
    };
    if (m_entries.size() > MaxEntries)
        return refuse(QStringLiteral("it holds %1 entries, more than the %2 we extract")
                          .arg(m_entries.size())
                          .arg(MaxEntries));
    qint64 total = 0;
    for (const Entry &entry : m_entries) {
        if (entry.uncompressedSize > MaxEntrySize)
            return refuse(QStringLiteral("entry \"%1\" declares %2 bytes, more than the %3 we "
                                         "extract from one entry")
                              .arg(entryName(entry))
                              .arg(entry.uncompressedSize)
                              .arg(MaxEntrySize));
        total += entry.uncompressedSize;
    }
    if (total > MaxTotalSize)
        return refuse(QStringLiteral("its entries declare %1 bytes, more than the %2 we extract "
                                     "from one archive")
                          .arg(total)
                          .arg(MaxTotalSize));
    for (const Entry &entry : m_entries) {
        if (entry.uncompressedSize > RatioJudgedAbove &&
            entry.uncompressedSize > MaxRatio * entry.compressedSize)
            return refuse(QStringLiteral("entry \"%1\" inflates %2 bytes to %3, more than %4 "
                                         "times its size")
                              .arg(entryName(entry))
                              .arg(entry.compressedSize)
                              .arg(entry.uncompressedSize)
                              .arg(MaxRatio));
    }
    return Ok;
}

// Refuses to start writing what the file system has no room for, rather
// than filling it and failing half way. Each file is counted in whole
// blocks; QSaveFile needs the room while the file it replaces still stands.
UnZip::ErrorCode UnZip::checkRoom(const QString &destinationFolder) const
{
    QString existing = QDir(destinationFolder).absolutePath();
    while (!QFileInfo::exists(existing) && !QDir(existing).isRoot())
        existing = QFileInfo(existing).path();
    const QStorageInfo storage(existing);
    if (!storage.isValid())
        return Ok; // nothing to judge by: the writes will tell
    const qint64 block = qMax(1, storage.blockSize());
    qint64 needed = 0;
    for (const Entry &entry : m_entries)
        needed += (qint64(entry.uncompressedSize) + block - 1) / block * block;
    const qint64 left = storage.bytesAvailable();
    if (needed <= left)
        return Ok;
    warnRefused(QStringLiteral("its entries need %1 bytes, and %2 has %3 left")
                    .arg(needed)
                    .arg(storage.rootPath())
                    .arg(left));
    return WriteFailed;
}

// One central directory record, read at `records` and passed over; false,
// with `records` left as it was, when the directory stops inside it.
bool UnZip::readDirectoryRecord(Cursor &records, Entry *entry)
{
    if (records.left() < DirectoryRecordSize)
        return false;
    Cursor record = records;
    if (record.u32() != DirectoryRecordSignature)
        return false;
    entry->madeBy = record.u16();
    record.skip(2); // version needed to extract
    entry->flags = record.u16();
    entry->method = record.u16();
    record.skip(4); // modification time and date
    entry->crc = record.u32();
    entry->compressedSize = record.u32();
    entry->uncompressedSize = record.u32();
    const quint16 nameLength = record.u16();
    const quint16 extraLength = record.u16();
    const quint16 commentLength = record.u16();
    entry->startDisk = record.u16();
    record.skip(2); // internal attributes
    entry->externalAttributes = record.u32();
    entry->localHeaderOffset = record.u32();
    if (record.left() < qint64(nameLength) + extraLength + commentLength)
        return false;
    entry->rawName = record.bytes(nameLength);
    record.skip(extraLength + commentLength); // extra fields, comment
    records = record;
    return true;
}

// The end record is the last one whose comment runs exactly to the end of
// the file, so a signature inside a comment is passed over.
UnZip::ErrorCode UnZip::findEndRecord(EndRecord *end, qint64 *endOffset)
{
    if (m_archiveSize < EndRecordSize)
        return InvalidArchive;
    const qint64 tailSize = qMin(m_archiveSize, EndRecordSize + MaxCommentSize);
    const qint64 tailOffset = m_archiveSize - tailSize;
    QByteArray tail(tailSize, Qt::Uninitialized);
    if (const ErrorCode code = readAt(tailOffset, tail.data(), tailSize))
        return code;

    for (qint64 at = tailSize - EndRecordSize; at >= 0; --at) {
        Cursor record(tail.constData() + at, tailSize - at);
        if (record.u32() != EndRecordSignature)
            continue;
        end->disk = record.u16();
        end->directoryDisk = record.u16();
        end->entriesOnDisk = record.u16();
        end->entryCount = record.u16();
        end->directorySize = record.u32();
        end->directoryOffset = record.u32();
        const quint16 commentLength = record.u16();
        if (record.left() == commentLength) {
            *endOffset = tailOffset + at;
            return Ok;
        }
    }
    return InvalidArchive;
}

UnZip::ErrorCode UnZip::checkEndRecord(const EndRecord &end, qint64 endOffset)
{
    if (end.disk != 0 || end.directoryDisk != 0 || end.entriesOnDisk != end.entryCount)
        return InvalidArchive; // spans several disks
    if (end.entryCount == Zip64Marker16 || end.directorySize == Zip64Marker32 ||
        end.directoryOffset == Zip64Marker32)
        return InvalidArchive;
    if (endOffset >= Zip64LocatorSize) {
        char signature[4];
        if (const ErrorCode code =
                readAt(endOffset - Zip64LocatorSize, signature, sizeof signature))
            return code;
        if (Cursor(signature, sizeof signature).u32() == Zip64LocatorSignature)
            return InvalidArchive;
    }
    if (end.directoryOffset > endOffset)
        return Corrupted;
    return Ok;
}

// What a directory record may say, judged on the record alone.
UnZip::ErrorCode UnZip::checkDirectoryEntry(const Entry &entry) const
{
    if (entry.compressedSize == Zip64Marker32 || entry.uncompressedSize == Zip64Marker32 ||
        entry.localHeaderOffset == Zip64Marker32 || entry.startDisk != 0)
        return InvalidArchive;
    if ((entry.flags & UnsupportedFlags) != 0)
        return InvalidArchive;
    if (entry.method != MethodStored && entry.method != MethodDeflate)
        return InvalidArchive;
    if (entry.method == MethodStored && entry.compressedSize != entry.uncompressedSize)
        return Corrupted;
    if (isDirectory(entry) && entry.uncompressedSize != 0)
        return Corrupted;
    if (entry.localHeaderOffset + LocalHeaderSize + entry.rawName.size() + entry.compressedSize >
        m_directoryOffset)
        return Corrupted; // the entry would run into the directory
    return Ok;
}

bool UnZip::isDirectory(const Entry &entry)
{
    return entry.rawName.endsWith('/') || entry.rawName.endsWith('\\');
}

UnZip::ErrorCode UnZip::checkLocalHeader(Entry &entry)
{
    const qint64 nameLength = entry.rawName.size();
    QByteArray bytes(LocalHeaderSize + nameLength, Qt::Uninitialized);
    if (const ErrorCode code = readAt(entry.localHeaderOffset, bytes.data(), bytes.size()))
        return code;
    Cursor header(bytes.constData(), bytes.size());
    if (header.u32() != LocalHeaderSignature)
        return InvalidArchive;
    header.skip(2); // version needed to extract
    const quint16 flags = header.u16();
    const quint16 method = header.u16();
    header.skip(4); // modification time and date
    const quint32 crc = header.u32();
    const quint32 compressedSize = header.u32();
    const quint32 uncompressedSize = header.u32();
    const quint16 localNameLength = header.u16();
    const quint16 extraLength = header.u16();

    constexpr quint16 FlagsThatMatter = UnsupportedFlags | FlagDescriptor;
    if (((flags ^ entry.flags) & FlagsThatMatter) != 0 || method != entry.method ||
        localNameLength != nameLength || header.bytes(nameLength) != entry.rawName)
        return HeaderConsistencyError;
    // With a data descriptor the local header may leave these at zero.
    const bool hasDescriptor = (entry.flags & FlagDescriptor) != 0;
    const auto agrees = [hasDescriptor](quint32 local, quint32 central) {
        return local == central || (hasDescriptor && local == 0);
    };
    if (!agrees(crc, entry.crc) || !agrees(compressedSize, entry.compressedSize) ||
        !agrees(uncompressedSize, entry.uncompressedSize))
        return HeaderConsistencyError;

    entry.dataOffset = entry.localHeaderOffset + LocalHeaderSize + nameLength + extraLength;
    entry.end = entry.dataOffset + entry.compressedSize;
    if (entry.end > m_directoryOffset)
        return Corrupted;
    return hasDescriptor ? checkDataDescriptor(entry) : Ok;
}

// The descriptor's signature is optional; its values must be the directory's
// either way.
UnZip::ErrorCode UnZip::checkDataDescriptor(Entry &entry)
{
    char bytes[SignedDescriptorSize];
    const qint64 room = qMin(SignedDescriptorSize, m_directoryOffset - entry.end);
    if (room < DescriptorSize)
        return HeaderConsistencyError;
    if (const ErrorCode code = readAt(entry.end, bytes, room))
        return code;
    const auto matches = [&entry](Cursor descriptor) {
        return descriptor.u32() == entry.crc && descriptor.u32() == entry.compressedSize &&
               descriptor.u32() == entry.uncompressedSize;
    };
    Cursor signedDescriptor(bytes, room);
    if (room == SignedDescriptorSize && signedDescriptor.u32() == DescriptorSignature &&
        matches(signedDescriptor))
        entry.end += SignedDescriptorSize;
    else if (matches(Cursor(bytes, room)))
        entry.end += DescriptorSize;
    else
        return HeaderConsistencyError;
    return Ok;
}

UnZip::ErrorCode UnZip::checkOverlaps() const
{
    QVector<const Entry *> byOffset;
    byOffset.reserve(m_entries.size());
    for (const Entry &entry : m_entries)
        byOffset.append(&entry);
    std::sort(byOffset.begin(), byOffset.end(), [](const Entry *a, const Entry *b) {
        return a->localHeaderOffset < b->localHeaderOffset;
    });
    for (int i = 1; i < byOffset.size(); ++i) {
        if (byOffset[i]->localHeaderOffset < byOffset[i - 1]->end)
            return Corrupted;
    }
    return Ok;
}

// Archives written on Windows may separate folders with a backslash, as
// common unzip tools accept; it then passes every check a slash does, so
// a name starting with one or two backslashes, or climbing out with "..",
// stays refused.
QString UnZip::slashSeparated(const QString &name)
{
    QString slashed = name;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return slashed;
}

QString UnZip::entryName(const Entry &entry)
{
    return (entry.flags & FlagUtf8) != 0 ? QString::fromUtf8(entry.rawName)
                                         : QString::fromLatin1(entry.rawName);
}

// Names that lead outside the folder, or through a link, stop the whole
// extraction with a code rather than being skipped: the results program never
// writes such names, so one means the archive is not what we expect, and the
// failed run says so where a skipped entry would go unnoticed.
UnZip::ErrorCode UnZip::checkTarget(const Entry &entry, const QString &destinationFolder,
                                    QString *target) const
{
    const ErrorCode refusedCode = isDirectory(entry) ? CreateDirFailed : OpenFailed;
    const QString name = entryName(entry);
    QString reason;
    const quint32 unixType = (entry.externalAttributes >> 16) & UnixTypeMask;
    const QString path = slashSeparated(name);
    if ((entry.flags & FlagUtf8) != 0 && name.toUtf8() != entry.rawName)
        reason = QStringLiteral("the name is not valid UTF-8");
    else if (unixType != 0 && unixType != UnixRegularFile && unixType != UnixDirectory)
        reason = QStringLiteral("the entry is a link or a special file");
    else if (const auto depth = path.split(QLatin1Char('/'), Qt::SkipEmptyParts).size();
             depth > MaxPathDepth)
        reason = QStringLiteral("the name has %1 parts, more than the %2 we create")
                     .arg(depth)
                     .arg(MaxPathDepth);
    else
        *target = safeTargetPath(destinationFolder, path, &reason);
    if (!reason.isEmpty()) {
        qWarning("%s", qUtf8Printable(QString::fromLatin1(Warning::EntryRefused)
                                          .arg(streamedForWarning(quoteForWarning(name)),
                                               streamedForWarning(m_archivePath), reason)));
        return refusedCode;
    }
    return Ok;
}

int UnZip::extractAll(const QString &destinationFolder, int options)
{
    if (!m_archive.isOpen())
        return NoOpenArchive;
    if (options != ExtractPaths)
        return UnsupportedOptions;

    // Everything that can be checked without inflating is checked before
    // the first file is written.
    QSet<QString> targets;
    for (Entry &entry : m_entries) {
        if (const ErrorCode code = checkLocalHeader(entry))
            return code;
        QString target;
        if (const ErrorCode code = checkTarget(entry, destinationFolder, &target))
            return code;
        // Two entries of one name would leave whichever came last: refuse.
        if (targets.contains(target))
            return Corrupted;
        targets.insert(target);
    }
    if (const ErrorCode code = checkOverlaps())
        return code;
    if (const ErrorCode code = checkRoom(destinationFolder))
        return code;

    if (!QDir().mkpath(destinationFolder))
        return CreateDirFailed;
    m_input.resize(BufferSize);
    m_output.resize(BufferSize);
    for (const Entry &entry : m_entries) {
        // Checked again just before writing: the folder is shared, and what
        // was safe a moment ago may have been replaced by a link.
        QString target;
        if (const ErrorCode code = checkTarget(entry, destinationFolder, &target))
            return code;
        if (const ErrorCode code = extractEntry(entry, target))
            return code;
    }
    return Ok;
}

UnZip::ErrorCode UnZip::extractEntry(const Entry &entry, const QString &target)
{
    if (isDirectory(entry))
        return QDir().mkpath(target) ? Ok : CreateDirFailed;
    if (!QDir().mkpath(QFileInfo(target).path()))
        return CreateDirFailed;

    // Written beside the target and renamed over it only once complete and
    // checked, so a damaged entry leaves the previous file as it was.
    QSaveFile out(target);
    // Unbuffered, so that a disk filling up shows as a short write here:
    // a buffered file flushed by commit() can end up cut short and still
    // report success.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return OpenFailed;
    quint32 crc = quint32(crc32(0, nullptr, 0));
    ErrorCode code = entry.method == MethodStored ? copyStored(entry, out, &crc)
                                                  : inflateEntry(entry, out, &crc);
    if (code == Ok && crc != entry.crc)
        code = Corrupted;
    if (code != Ok) {
        out.cancelWriting();
        return code;
    }
    if (!out.commit())
        return writeFailedCode(entry);
    return Ok;
}

// The codes callers know: a stored entry's failed write is a write error,
// a Deflate entry's a zlib error.
UnZip::ErrorCode UnZip::writeFailedCode(const Entry &entry)
{
    return entry.method == MethodStored ? WriteFailed : ZlibError;
}

UnZip::ErrorCode UnZip::copyStored(const Entry &entry, QIODevice &out, quint32 *crc)
{
    if (!m_archive.seek(entry.dataOffset))
        return SeekFailed;
    char *buffer = m_input.data();
    qint64 left = entry.compressedSize;
    while (left > 0) {
        const qint64 chunk = qMin(left, BufferSize);
        if (const ErrorCode code = readNext(buffer, chunk))
            return code;
        *crc = quint32(crc32(*crc, reinterpret_cast<const Bytef *>(buffer), uInt(chunk)));
        if (out.write(buffer, chunk) != chunk)
            return writeFailedCode(entry);
        left -= chunk;
    }
    return Ok;
}

UnZip::ErrorCode UnZip::inflateEntry(const Entry &entry, QIODevice &out, quint32 *crc)
{
    if (!m_archive.seek(entry.dataOffset))
        return SeekFailed;
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return ZlibError;
    struct StreamEnd
    {
        z_stream *stream;
        ~StreamEnd() { inflateEnd(stream); }
    } streamEnd{&stream};

    char *input = m_input.data();
    char *output = m_output.data();
    qint64 inputLeft = entry.compressedSize;
    qint64 produced = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        // With the input used up, zlib may still hold output that did not fit
        // the last buffer, so it is called again until it makes no progress.
        if (stream.avail_in == 0 && inputLeft > 0) {
            const qint64 chunk = qMin(inputLeft, BufferSize);
            if (const ErrorCode code = readNext(input, chunk))
                return code;
            inputLeft -= chunk;
            stream.next_in = reinterpret_cast<Bytef *>(input);
            stream.avail_in = uInt(chunk);
        }
        stream.next_out = reinterpret_cast<Bytef *>(output);
        stream.avail_out = uInt(BufferSize);
        status = inflate(&stream, Z_NO_FLUSH);
        // Invalid Deflate data is reported as a write error: the code
        // callers know for it.
        if (status == Z_DATA_ERROR || status == Z_NEED_DICT)
            return WriteFailed;
        // No progress with an empty output buffer: zlib needs input we lack.
        if (status == Z_BUF_ERROR)
            return stream.avail_in == 0 && inputLeft == 0 ? Corrupted : ZlibError;
        if (status != Z_OK && status != Z_STREAM_END)
            return ZlibError;
        const qint64 made = BufferSize - stream.avail_out;
        produced += made;
        if (produced > entry.uncompressedSize)
            return Corrupted;
        *crc = quint32(crc32(*crc, reinterpret_cast<const Bytef *>(output), uInt(made)));
        if (out.write(output, made) != made)
            return writeFailedCode(entry);
    }
    // The stream must end exactly where the directory says the data does.
    if (stream.avail_in != 0 || inputLeft != 0 || produced != entry.uncompressedSize)
        return Corrupted;
    return Ok;
}
