#include "unzip.h"

#include "safepath.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>

namespace {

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

quint16 le16(const char *p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 le32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

} // namespace

UnZip::UnZip() = default;

UnZip::~UnZip()
{
    closeArchive();
}

void UnZip::closeArchive()
{
    m_archive.close();
    m_entries.clear();
    m_archiveSize = 0;
    m_directoryOffset = 0;
}

int UnZip::openArchive(const QString &path)
{
    closeArchive();
    if (!QFileInfo::exists(path))
        return FileNotFound;
    m_archive.setFileName(path);
    // Unbuffered: every read is already a large block of our own.
    if (!m_archive.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return OpenFailed;
    m_archiveSize = m_archive.size();
    const int code = readDirectory();
    if (code != Ok)
        closeArchive();
    return code;
}

int UnZip::readAt(qint64 offset, char *data, qint64 size)
{
    if (!m_archive.seek(offset))
        return SeekFailed;
    return readNext(data, size);
}

int UnZip::readNext(char *data, qint64 size)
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

int UnZip::readDirectory()
{
    if (m_archiveSize < EndRecordSize)
        return InvalidArchive;

    const qint64 tailSize = qMin(m_archiveSize, EndRecordSize + MaxCommentSize);
    const qint64 tailOffset = m_archiveSize - tailSize;
    QByteArray tail(tailSize, Qt::Uninitialized);
    if (const int code = readAt(tailOffset, tail.data(), tailSize))
        return code;

    // The end record is the last one whose comment runs exactly to the end of
    // the file, so a signature inside a comment is passed over.
    qint64 at = tailSize - EndRecordSize;
    for (; at >= 0; --at) {
        const char *p = tail.constData() + at;
        if (le32(p) == EndRecordSignature && at + EndRecordSize + le16(p + 20) == tailSize)
            break;
    }
    if (at < 0)
        return InvalidArchive;
    const char *end = tail.constData() + at;
    const qint64 endOffset = tailOffset + at;

    const quint16 disk = le16(end + 4);
    const quint16 directoryDisk = le16(end + 6);
    const quint16 entriesOnDisk = le16(end + 8);
    const quint16 entryCount = le16(end + 10);
    const quint32 directorySize = le32(end + 12);
    const quint32 directoryOffset = le32(end + 16);
    if (disk != 0 || directoryDisk != 0 || entriesOnDisk != entryCount)
        return InvalidArchive; // spans several disks
    if (entryCount == Zip64Marker16 || directorySize == Zip64Marker32 ||
        directoryOffset == Zip64Marker32)
        return InvalidArchive;
    if (endOffset >= Zip64LocatorSize) {
        char locator[4];
        if (const int code = readAt(endOffset - Zip64LocatorSize, locator, sizeof locator))
            return code;
        if (le32(locator) == Zip64LocatorSignature)
            return InvalidArchive;
    }

    // 64-bit sums: offset plus size must not wrap round to look in bounds.
    if (directoryOffset > endOffset)
        return Corrupted;
    m_directoryOffset = directoryOffset;
    const qint64 directoryEnd = qint64(directoryOffset) + directorySize;
    const qint64 available = qMin(directoryEnd, endOffset) - directoryOffset;
    QByteArray directory(available, Qt::Uninitialized);
    if (const int code = readAt(directoryOffset, directory.data(), available))
        return code;

    m_entries.reserve(int(qMin<qint64>(entryCount, available / DirectoryRecordSize)));
    qint64 pos = 0;
    for (int i = 0; i < entryCount; ++i) {
        const int cutShort = m_entries.isEmpty() ? Corrupted : PartiallyCorrupted;
        if (available - pos < DirectoryRecordSize)
            return cutShort;
        const char *r = directory.constData() + pos;
        if (le32(r) != DirectoryRecordSignature)
            return cutShort;
        const quint16 nameLength = le16(r + 28);
        const qint64 recordSize = DirectoryRecordSize + nameLength + le16(r + 30) + le16(r + 32);
        if (available - pos < recordSize)
            return cutShort;

        Entry entry;
        entry.madeBy = le16(r + 4);
        entry.flags = le16(r + 8);
        entry.method = le16(r + 10);
        entry.crc = le32(r + 16);
        entry.compressedSize = le32(r + 20);
        entry.uncompressedSize = le32(r + 24);
        const quint16 startDisk = le16(r + 34);
        entry.externalAttributes = le32(r + 38);
        entry.localHeaderOffset = le32(r + 42);
        entry.rawName = QByteArray(r + DirectoryRecordSize, nameLength);

        if (entry.compressedSize == Zip64Marker32 || entry.uncompressedSize == Zip64Marker32 ||
            entry.localHeaderOffset == Zip64Marker32 || startDisk != 0)
            return InvalidArchive;
        if ((entry.flags & UnsupportedFlags) != 0)
            return InvalidArchive;
        if (entry.method != MethodStored && entry.method != MethodDeflate)
            return InvalidArchive;
        if (entry.method == MethodStored && entry.compressedSize != entry.uncompressedSize)
            return Corrupted;
        if (isDirectory(entry) && entry.uncompressedSize != 0)
            return Corrupted;
        if (entry.localHeaderOffset + LocalHeaderSize + nameLength + entry.compressedSize >
            directoryOffset)
            return Corrupted; // the entry would run into the directory
        m_entries.append(entry);
        pos += recordSize;
    }
    // The directory must hold exactly the records counted and end where the
    // end record starts; anything else means one of them lies.
    if (pos != available || directoryEnd != endOffset)
        return Corrupted;
    return Ok;
}

bool UnZip::isDirectory(const Entry &entry)
{
    return entry.rawName.endsWith('/') || entry.rawName.endsWith('\\');
}

int UnZip::checkLocalHeader(Entry &entry)
{
    const qint64 nameLength = entry.rawName.size();
    QByteArray header(LocalHeaderSize + nameLength, Qt::Uninitialized);
    if (const int code = readAt(entry.localHeaderOffset, header.data(), header.size()))
        return code;
    const char *h = header.constData();
    if (le32(h) != LocalHeaderSignature)
        return InvalidArchive;

    constexpr quint16 FlagsThatMatter = UnsupportedFlags | FlagDescriptor;
    const quint16 flags = le16(h + 6);
    if (((flags ^ entry.flags) & FlagsThatMatter) != 0 || le16(h + 8) != entry.method ||
        le16(h + 26) != nameLength || header.mid(LocalHeaderSize) != entry.rawName)
        return HeaderConsistencyError;
    // With a data descriptor the local header may leave these at zero.
    const bool hasDescriptor = (entry.flags & FlagDescriptor) != 0;
    const auto agrees = [hasDescriptor](quint32 local, quint32 central) {
        return local == central || (hasDescriptor && local == 0);
    };
    if (!agrees(le32(h + 14), entry.crc) || !agrees(le32(h + 18), entry.compressedSize) ||
        !agrees(le32(h + 22), entry.uncompressedSize))
        return HeaderConsistencyError;

    entry.dataOffset = entry.localHeaderOffset + LocalHeaderSize + nameLength + le16(h + 28);
    entry.end = entry.dataOffset + entry.compressedSize;
    if (entry.end > m_directoryOffset)
        return Corrupted;
    if (!hasDescriptor)
        return Ok;

    // The descriptor's signature is optional; its values must be the
    // directory's either way.
    char descriptor[SignedDescriptorSize];
    const qint64 room = qMin(SignedDescriptorSize, m_directoryOffset - entry.end);
    if (room < DescriptorSize)
        return HeaderConsistencyError;
    if (const int code = readAt(entry.end, descriptor, room))
        return code;
    const auto matches = [&entry](const char *p) {
        return le32(p) == entry.crc && le32(p + 4) == entry.compressedSize &&
               le32(p + 8) == entry.uncompressedSize;
    };
    if (room == SignedDescriptorSize && le32(descriptor) == DescriptorSignature &&
        matches(descriptor + 4))
        entry.end += SignedDescriptorSize;
    else if (matches(descriptor))
        entry.end += DescriptorSize;
    else
        return HeaderConsistencyError;
    return Ok;
}

int UnZip::checkOverlaps() const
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
int UnZip::checkTarget(const Entry &entry, const QString &destinationFolder, QString *target) const
{
    const int refusedCode = isDirectory(entry) ? CreateDirFailed : OpenFailed;
    const QString name = entryName(entry);
    QString reason;
    const quint32 unixType = (entry.externalAttributes >> 16) & UnixTypeMask;
    if ((entry.flags & FlagUtf8) != 0 && name.toUtf8() != entry.rawName)
        reason = QStringLiteral("the name is not valid UTF-8");
    else if (unixType != 0 && unixType != UnixRegularFile && unixType != UnixDirectory)
        reason = QStringLiteral("the entry is a link or a special file");
    else
        *target = SafeTargetPath(destinationFolder, slashSeparated(name), &reason);
    if (!reason.isEmpty()) {
        qWarning() << "Archive entry" << name << "refused:" << qUtf8Printable(reason);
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
        if (const int code = checkLocalHeader(entry))
            return code;
        QString target;
        if (const int code = checkTarget(entry, destinationFolder, &target))
            return code;
        // Two entries of one name would leave whichever came last: refuse.
        if (targets.contains(target))
            return Corrupted;
        targets.insert(target);
    }
    if (const int code = checkOverlaps())
        return code;

    if (!QDir().mkpath(destinationFolder))
        return CreateDirFailed;
    m_input.resize(BufferSize);
    m_output.resize(BufferSize);
    for (const Entry &entry : m_entries) {
        // Checked again just before writing: the folder is shared, and what
        // was safe a moment ago may have been replaced by a link.
        QString target;
        if (const int code = checkTarget(entry, destinationFolder, &target))
            return code;
        if (const int code = extractEntry(entry, target))
            return code;
    }
    return Ok;
}

int UnZip::extractEntry(const Entry &entry, const QString &target)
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
    int code = entry.method == MethodStored ? copyStored(entry, out, &crc)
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
int UnZip::writeFailedCode(const Entry &entry)
{
    return entry.method == MethodStored ? WriteFailed : ZlibError;
}

int UnZip::copyStored(const Entry &entry, QIODevice &out, quint32 *crc)
{
    if (!m_archive.seek(entry.dataOffset))
        return SeekFailed;
    char *buffer = m_input.data();
    qint64 left = entry.compressedSize;
    while (left > 0) {
        const qint64 chunk = qMin(left, BufferSize);
        if (const int code = readNext(buffer, chunk))
            return code;
        *crc = quint32(crc32(*crc, reinterpret_cast<const Bytef *>(buffer), uInt(chunk)));
        if (out.write(buffer, chunk) != chunk)
            return writeFailedCode(entry);
        left -= chunk;
    }
    return Ok;
}

int UnZip::inflateEntry(const Entry &entry, QIODevice &out, quint32 *crc)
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
            if (const int code = readNext(input, chunk))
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
