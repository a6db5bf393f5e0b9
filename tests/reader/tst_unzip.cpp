/*
 * Tests the UnZip reader, the ExtractArchive wrapper and safeTargetPath against committed fixture
 * archives and against archives built in memory. Each test extracts into a Scratch, a temporary
 * parent whose dest folder is seeded with a known Splits.csv and whose sibling canary folder must
 * stay as it was. After each run the test compares the destination's file list and contents with
 * what the row expects, then asks outsideDamage whether anything was written beside it. The calls
 * always come in the order openArchive then extractAll, and return codes and logged warnings are
 * matched exactly.
 */
#include "extractarchive.h"
#include "safepath.h"
#include "unzip.h"

#include "testsupport.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <zlib.h>

#include <sys/stat.h>

namespace {

// Folder of the committed archives, fixed at build time by a compile definition.
const QString ArchivesFolder = QStringLiteral(VESK_TEST_ARCHIVES);
const QString SplitsName = QStringLiteral("Splits.csv");
// Seeded contents of dest/Splits.csv; still finding these bytes after a failed run shows the old
// file survived untouched.
const QByteArray PreviousSplits = "previous good file\r\n";
const QByteArray CanaryContents = "canary\r\n";
// Where the fixture with an absolute entry name aims.
const QString AbsoluteTarget = QStringLiteral("/tmp/vesk-unzip-absolute.csv");

// Joins a fixture name onto the folder; whether the file exists is left to the caller.
QString archive(const QString &name)
{
    return ArchivesFolder + QLatin1Char('/') + name;
}

// What every good entry of the fixture archives holds (make_archives.py).
QByteArray contents(const QString &name)
{
    QByteArray data;
    for (int i = 0; i < 40; ++i)
        data += name.toLatin1() + ";line " + QByteArray::number(i) + ";\r\n";
    return data;
}

// A scratch parent holding the destination folder, seeded with a good
// Splits.csv, and a canary folder beside it that nothing may touch.
class Scratch
{
public:
    Scratch()
    {
        // The canary lives in root beside dest, so a write that escapes the destination through
        // "..", an absolute name or a link lands where outsideDamage can see it.
        QDir(root()).mkdir(QStringLiteral("canary"));
        writeFile(canaryFile(), CanaryContents);
        seed();
    }

    // Back to the seeded destination, touching the disk only when needed.
    void reset()
    {
        const QDir dest(destination());
        // Cheap path: if dest holds exactly one entry, Splits.csv, still with PreviousSplits, it
        // is already as seeded. damagedCopiesNeverYieldWrongFiles calls this once per damaged
        // copy, so skipping the disk work matters there.
        if (dest.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot) ==
                QStringList{SplitsName} &&
            readFile(file(SplitsName)) == PreviousSplits)
            return;
        // Anything else, even one extra hidden or system entry, rebuilds dest from nothing.
        QDir(destination()).removeRecursively();
        seed();
    }

    // Lives as long as the Scratch: QTemporaryDir removes the whole tree on destruction.
    QString root() const { return m_root.path(); }
    QString destination() const { return m_root.path() + QStringLiteral("/dest"); }
    QString canaryFile() const { return m_root.path() + QStringLiteral("/canary/canary.txt"); }
    QString file(const QString &relative) const
    {
        return destination() + QLatin1Char('/') + relative;
    }

    // Every file under the destination, links included, sorted.
    QStringList files() const
    {
        QStringList found;
        // Walks every level but lists only files, so folders left empty do not show. Without
        // FollowSymlinks it also does not descend through a linked folder into the canary.
        QDirIterator it(destination(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(destination()).relativeFilePath(it.next());
        // Sorted, so comparisons against sorted expected lists do not depend on directory order.
        found.sort();
        return found;
    }

    // Empty when nothing was written beside the destination folder.
    QString outsideDamage() const
    {
        // entryList sorts by name by default, so the exact pair canary, dest is the only clean
        // answer.
        const QStringList entries = QDir(root()).entryList(QDir::AllEntries | QDir::Hidden |
                                                           QDir::System | QDir::NoDotAndDotDot);
        if (entries != QStringList{QStringLiteral("canary"), QStringLiteral("dest")})
            return QStringLiteral("parent holds ") + entries.join(QLatin1Char(' '));
        // count() includes "." and "..", so 3 means canary.txt alone.
        if (QDir(root() + QStringLiteral("/canary")).count() != 3 ||
            readFile(canaryFile()) != CanaryContents)
            return QStringLiteral("the canary folder changed");
        // The absolute-name archive aims outside the scratch tree, so its target is checked by its
        // fixed path.
        if (QFileInfo::exists(AbsoluteTarget))
            return AbsoluteTarget + QStringLiteral(" was written");
        return {};
    }

private:
    void seed()
    {
        // Creates dest and writes the old Splits.csv; reset relies on this to restore a clean
        // state.
        QDir(root()).mkdir(QStringLiteral("dest"));
        writeFile(file(SplitsName), PreviousSplits);
    }

    QTemporaryDir m_root;
};

// A minimal archive writer, for entries too large to commit as fixtures.
QByteArray rawDeflate(const QByteArray &data)
{
    // Negative window bits make zlib write a raw deflate stream with no zlib header or trailer,
    // the form a ZIP entry stores under method 8.
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound sizes the buffer so one deflate call with Z_FINISH can complete the stream;
    // total_out then trims the unused tail.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// ZIP stores every integer little-endian. For example, append<quint16>(out, 20) adds the bytes
// 0x14 0x00.
template<typename T> void append(QByteArray &out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

// name is the byte string written into the headers as it stands; data is the uncompressed
// contents.
struct RawEntry
{
    QByteArray name;
    QByteArray data;
};

// Writes, for each entry, a local header followed by the name and payload, then the central
// directory and the end record. The layout uses no extra fields, comments or ZIP64 records, so
// sizes and offsets must fit in 32 bits and the entry count in 16.
QByteArray zipOf(const QVector<RawEntry> &entries, bool compress)
{
    QByteArray out;
    QByteArray directory;
    for (const RawEntry &entry : entries) {
        const QByteArray payload = compress ? rawDeflate(entry.data) : entry.data;
        // The CRC is taken over the uncompressed data, as ZIP requires, whichever method stores
        // it.
        const auto crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(entry.data.constData()),
                                       uInt(entry.data.size())));
        // Fields shared by the local header and the central record, in ZIP order: version needed,
        // flags 0, method 8 or 0, a zero time and date as one 32-bit word, CRC, compressed size,
        // uncompressed size, name length and extra length 0.
        const auto header = [&](QByteArray &to) {
            append<quint16>(to, 20);
            append<quint16>(to, 0);
            append<quint16>(to, compress ? 8 : 0);
            append<quint32>(to, 0);
            append<quint32>(to, crc);
            append<quint32>(to, quint32(payload.size()));
            append<quint32>(to, quint32(entry.data.size()));
            append<quint16>(to, quint16(entry.name.size()));
            append<quint16>(to, 0);
        };
        // Taken before the local header is written; the central record points back to this offset.
        const auto localHeaderOffset = quint32(out.size());
        append<quint32>(out, 0x04034b50);
        header(out);
        out += entry.name + payload;
        // Central record: signature, version made by, the shared fields, then comment length, disk
        // start with internal attributes as one zero word, external attributes, and the local
        // header's offset.
        append<quint32>(directory, 0x02014b50);
        append<quint16>(directory, 20);
        header(directory);
        append<quint16>(directory, 0);
        append<quint32>(directory, 0);
        append<quint32>(directory, 0);
        append<quint32>(directory, localHeaderOffset);
        directory += entry.name;
    }
    // The end record needs the directory's offset and size, so the directory is built apart and
    // appended only after every entry.
    const auto directoryOffset = quint32(out.size());
    out += directory;
    // End record: signature, both disk numbers as one zero word, entries on this disk, total
    // entries, directory size, directory offset and comment length 0.
    append<quint32>(out, 0x06054b50);
    append<quint32>(out, 0);
    append<quint16>(out, quint16(entries.size()));
    append<quint16>(out, quint16(entries.size()));
    append<quint32>(out, quint32(directory.size()));
    append<quint32>(out, directoryOffset);
    append<quint16>(out, 0);
    return out;
}

QByteArray zipOf(const QString &name, const QByteArray &data, bool compress)
{
    // Single-entry form; the name is encoded with toLatin1.
    return zipOf({{name.toLatin1(), data}}, compress);
}

// Nothing but the seeded Splits.csv in the destination, nothing beside it.
QString writtenAnything(const Scratch &scratch)
{
    // Returns an empty string only if dest holds just the seeded Splits.csv with its old bytes and
    // outsideDamage finds nothing beside dest.
    if (scratch.files() != QStringList{SplitsName})
        return QStringLiteral("the destination holds ") + scratch.files().join(QLatin1Char(' '));
    if (readFile(scratch.file(SplitsName)) != PreviousSplits)
        return SplitsName + QStringLiteral(" was replaced");
    return scratch.outsideDamage();
}

// Generous: each case is refused in milliseconds; without the bounds they
// took from seconds to minutes.
constexpr qint64 RefusalCeilingMs = 10000;

} // namespace

// Each private slot is a Qt Test function; the slot named X_data supplies the rows that X reads
// with QFETCH.
class TestUnZip : public QObject
{
    Q_OBJECT

private slots:
    void archives_data();
    void archives();
    void openErrors();
    void replacesLongerFileWithoutTail();
    void largeEntriesStream_data();
    void largeEntriesStream();
    void oneLetterEntries_data();
    void oneLetterEntries();
    void refusesLinksInTheDestination_data();
    void refusesLinksInTheDestination();
    void damagedCopiesNeverYieldWrongFiles_data();
    void damagedCopiesNeverYieldWrongFiles();
    void extractArchiveWarnings_data();
    void extractArchiveWarnings();
    void deepPathCheckTakesLinearTime();
    void refusesBeyondBounds_data();
    void refusesBeyondBounds();
    void refusesTooManyEntries();
    void longEntryNameIsQuotedInPart();
    void refusesWhatTheDiskCannotHold();
};

void TestUnZip::archives_data()
{
    // Each row gives the code openArchive must return, the code extractAll must return afterwards,
    // and the files that must then hold new contents.
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("openCode");
    QTest::addColumn<int>("extractCode");
    // Entries that must stand in the destination afterwards with their new
    // contents; every other file there must be as it was.
    QTest::addColumn<QStringList>("written");

    const QStringList splits{SplitsName};
    const QStringList none;
    // After a failed open nothing is left open: extractAll says so.
    const int closed = UnZip::NoOpenArchive;
    // The file name serves as both the row tag and the archive to open.
    const auto row = [](const char *file, int openCode, int extractCode,
                        const QStringList &written) {
        QTest::newRow(file) << QString::fromLatin1(file) << openCode << extractCode << written;
    };

    // Archives that extract cleanly. For example, subfolders.zip must leave both Splits.csv and
    // a/b/x.csv with contents(name).
    row("stored.zip", UnZip::Ok, UnZip::Ok, splits);
    row("deflate.zip", UnZip::Ok, UnZip::Ok, splits);
    row("subfolders.zip", UnZip::Ok, UnZip::Ok, {SplitsName, QStringLiteral("a/b/x.csv")});
    row("backslash-folders.zip", UnZip::Ok, UnZip::Ok, {SplitsName, QStringLiteral("a/b/x.csv")});
    // Opens and extracts with Ok yet writes nothing, so only the seeded Splits.csv remains.
    row("empty.zip", UnZip::Ok, UnZip::Ok, none);
    row("descriptor-signed.zip", UnZip::Ok, UnZip::Ok, splits);
    row("descriptor-unsigned.zip", UnZip::Ok, UnZip::Ok, splits);
    row("end-signature-in-comment.zip", UnZip::Ok, UnZip::Ok, splits);
    row("longest-comment.zip", UnZip::Ok, UnZip::Ok, splits);
    row("dot-parts.zip", UnZip::Ok, UnZip::Ok, splits);

    // Refused at open; every later extractAll in these rows meets no open archive.
    row("zero-bytes.zip", UnZip::InvalidArchive, closed, none);
    row("shorter-than-end-record.zip", UnZip::InvalidArchive, closed, none);
    row("no-end-record.zip", UnZip::InvalidArchive, closed, none);
    row("end-record-twice.zip", UnZip::Corrupted, closed, none);

    row("directory-past-end.zip", UnZip::Corrupted, closed, none);
    row("directory-size-past-end.zip", UnZip::Corrupted, closed, none);
    row("directory-bounds-wrap.zip", UnZip::Corrupted, closed, none);
    row("count-too-high.zip", UnZip::PartiallyCorrupted, closed, none);
    row("count-without-records.zip", UnZip::Corrupted, closed, none);
    row("count-too-low.zip", UnZip::Corrupted, closed, none);
    row("disk-counts-differ.zip", UnZip::InvalidArchive, closed, none);

    // From here openArchive accepts the directory and the failure comes only during extractAll. A
    // row of none still demands that no new file remains and that Splits.csv is unchanged, so
    // partial output must not survive.
    row("local-bad-signature.zip", UnZip::Ok, UnZip::InvalidArchive, none);
    row("local-name-differs.zip", UnZip::Ok, UnZip::HeaderConsistencyError, none);
    row("local-method-differs.zip", UnZip::Ok, UnZip::HeaderConsistencyError, none);
    row("local-size-differs.zip", UnZip::Ok, UnZip::HeaderConsistencyError, none);
    row("local-crc-differs.zip", UnZip::Ok, UnZip::HeaderConsistencyError, none);
    row("local-flags-differ.zip", UnZip::Ok, UnZip::HeaderConsistencyError, none);
    row("descriptor-differs.zip", UnZip::Ok, UnZip::HeaderConsistencyError, none);

    row("bad-crc.zip", UnZip::Ok, UnZip::Corrupted, none);
    row("deflate-cut-short.zip", UnZip::Ok, UnZip::Corrupted, none);
    row("deflate-running-long.zip", UnZip::Ok, UnZip::Corrupted, none);
    row("deflate-invalid.zip", UnZip::Ok, UnZip::WriteFailed, none);
    row("deflate-larger-than-declared.zip", UnZip::Ok, UnZip::Corrupted, none);
    row("stored-sizes-differ.zip", UnZip::Corrupted, closed, none);
    row("overlapping-entries.zip", UnZip::Ok, UnZip::Corrupted, none);
    row("entry-overlaps-directory.zip", UnZip::Corrupted, closed, none);

    // Names reaching outside the destination. The rows ending in -folder fail while making a
    // folder and the rest fail when opening the target, each with nothing written outside.
    row("dotdot.zip", UnZip::Ok, UnZip::OpenFailed, none);
    row("dotdot-deep.zip", UnZip::Ok, UnZip::OpenFailed, none);
    row("dotdot-folder.zip", UnZip::Ok, UnZip::CreateDirFailed, none);
    row("absolute.zip", UnZip::Ok, UnZip::OpenFailed, none);
    row("drive-letter.zip", UnZip::Ok, UnZip::OpenFailed, none);
    row("backslash-dotdot.zip", UnZip::Ok, UnZip::OpenFailed, none);
    row("backslash-dotdot-deep.zip", UnZip::Ok, UnZip::OpenFailed, none);
    row("backslash-dotdot-folder.zip", UnZip::Ok, UnZip::CreateDirFailed, none);
    row("backslash-absolute.zip", UnZip::Ok, UnZip::OpenFailed, none);
    row("backslash-unc.zip", UnZip::Ok, UnZip::OpenFailed, none);
    row("backslash-drive.zip", UnZip::Ok, UnZip::OpenFailed, none);
    row("backslash-duplicate.zip", UnZip::Ok, UnZip::Corrupted, none);
    row("nul-in-name.zip", UnZip::Ok, UnZip::OpenFailed, none);
    row("symlink.zip", UnZip::Ok, UnZip::OpenFailed, none);
    row("duplicate-names.zip", UnZip::Ok, UnZip::Corrupted, none);

    // Refused at open, before any entry is read.
    row("encrypted.zip", UnZip::InvalidArchive, closed, none);
    row("unknown-method.zip", UnZip::InvalidArchive, closed, none);
    row("zip64-sizes.zip", UnZip::InvalidArchive, closed, none);
    row("zip64-end-record.zip", UnZip::InvalidArchive, closed, none);
}

void TestUnZip::archives()
{
    QFETCH(QString, file);
    QFETCH(int, openCode);
    QFETCH(int, extractCode);
    QFETCH(QStringList, written);

    // A fresh Scratch per row, so no row sees another row's leftovers.
    const Scratch scratch;
    UnZip unzip;
    QCOMPARE(unzip.openArchive(archive(file)), openCode);
    QCOMPARE(unzip.extractAll(scratch.destination(), UnZip::ExtractPaths), extractCode);

    QStringList expected = written;
    // The seeded file stays when the archive does not replace it, so it always belongs in the
    // expected list.
    if (!expected.contains(SplitsName))
        expected << SplitsName; // the seeded one
    expected.sort();
    QCOMPARE(scratch.files(), expected);
    for (const QString &name : written)
        QCOMPARE(readFile(scratch.file(name)), contents(name));
    // If the archive did not replace Splits.csv, its old bytes must survive exactly.
    if (!written.contains(SplitsName))
        QCOMPARE(readFile(scratch.file(SplitsName)), PreviousSplits);
    const QString damage = scratch.outsideDamage();
    QVERIFY2(damage.isEmpty(), qPrintable(damage));
}

void TestUnZip::openErrors()
{
    const Scratch scratch;
    UnZip unzip;
    // A path that does not exist gives FileNotFound, unlike the folder case below.
    QCOMPARE(unzip.openArchive(scratch.root() + QStringLiteral("/missing.zip")),
             UnZip::FileNotFound);
    // Tests may run as root, which reads through any file mode: a folder
    // under the archive's name cannot be opened by anyone.
    QCOMPARE(unzip.openArchive(scratch.destination()), UnZip::OpenFailed);
    // The failed open above leaves nothing open, so extractAll reports NoOpenArchive rather than
    // touching dest.
    QCOMPARE(unzip.extractAll(scratch.destination(), UnZip::ExtractPaths), UnZip::NoOpenArchive);
    // A FIFO swapped in under the archive's name after the caller looked at
    // it: refused at once, where opening it to read would wait for a writer.
    const QString fifo = scratch.root() + QStringLiteral("/fifo.zip");
    // mkfifo returns 0 on success; mode 0600 gives the owner read and write.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QCOMPARE(unzip.openArchive(fifo), UnZip::OpenFailed);
    QVERIFY(QFile::remove(fifo));

    // The same UnZip object opens a good archive after the failures above.
    QCOMPARE(unzip.openArchive(archive(QStringLiteral("stored.zip"))), UnZip::Ok);
    // The option value 2 is turned away with UnsupportedOptions, and the following check shows
    // Splits.csv was not touched.
    QCOMPARE(unzip.extractAll(scratch.destination(), 2), UnZip::UnsupportedOptions);
    QCOMPARE(readFile(scratch.file(SplitsName)), PreviousSplits);
}

void TestUnZip::replacesLongerFileWithoutTail()
{
    const Scratch scratch;
    // The old file is 100,000 bytes against the 830 the archive writes, so any old byte left past
    // the new end would fail the exact comparison.
    QVERIFY(writeFile(scratch.file(SplitsName), QByteArray(100000, 'x')));
    UnZip unzip;
    QCOMPARE(unzip.openArchive(archive(QStringLiteral("deflate.zip"))), UnZip::Ok);
    QCOMPARE(unzip.extractAll(scratch.destination(), UnZip::ExtractPaths), UnZip::Ok);
    QCOMPARE(readFile(scratch.file(SplitsName)), contents(SplitsName));
}

void TestUnZip::largeEntriesStream_data()
{
    // The same data runs once stored and once deflated.
    QTest::addColumn<bool>("compress");
    QTest::newRow("stored") << false;
    QTest::newRow("deflate") << true;
}

// Entries of several buffers' worth, in and out, come out byte for byte.
void TestUnZip::largeEntriesStream()
{
    QFETCH(bool, compress);
    QByteArray data;
    quint32 seed = 1;
    // A linear congruential step gives text that is the same on every run yet compresses only in
    // part. The loop stops once the data passes 3 MiB.
    while (data.size() < 3 * 1024 * 1024) {
        seed = seed * 1103515245u + 12345u;
        data += QByteArray::number(seed) + ";" + QByteArray::number(seed % 977) + "\r\n";
    }
    const Scratch scratch;
    // The archive is written to its own temporary folder, apart from the fixtures and the scratch
    // tree.
    const QTemporaryDir archives;
    const QString path = archives.filePath(QStringLiteral("large.zip"));
    QVERIFY(writeFile(path, zipOf(SplitsName, data, compress)));

    UnZip unzip;
    QCOMPARE(unzip.openArchive(path), UnZip::Ok);
    QCOMPARE(unzip.extractAll(scratch.destination(), UnZip::ExtractPaths), UnZip::Ok);
    QVERIFY(readFile(scratch.file(SplitsName)) == data);
}

void TestUnZip::oneLetterEntries_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("size");
    // Just above whole output buffers (256 KiB): the compressed input is used
    // up while zlib still holds output for the next buffer.
    for (int buffers = 1; buffers <= 4; ++buffers) {
        const QString file = QStringLiteral("one-letter-%1-buffers.zip").arg(buffers);
        // For example, one buffer gives 262,144 + 100 = 262,244 bytes in one-letter-1-buffers.zip.
        QTest::newRow(qPrintable(file)) << file << buffers * 256 * 1024 + 100;
    }
}

void TestUnZip::oneLetterEntries()
{
    QFETCH(QString, file);
    QFETCH(int, size);
    const Scratch scratch;
    UnZip unzip;
    QCOMPARE(unzip.openArchive(archive(file)), UnZip::Ok);
    QCOMPARE(unzip.extractAll(scratch.destination(), UnZip::ExtractPaths), UnZip::Ok);
    // Each fixture holds one entry of nothing but 'x', size bytes long.
    QVERIFY(readFile(scratch.file(SplitsName)) == QByteArray(size, 'x'));
}

void TestUnZip::refusesLinksInTheDestination_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("extractCode");
    // A folder of the archive planted as a link to the canary folder.
    QTest::newRow("folder on the way")
        << QStringLiteral("a") << QStringLiteral("subfolders.zip") << int(UnZip::CreateDirFailed);
    QTest::newRow("folder on the way, backslash names")
        << QStringLiteral("a") << QStringLiteral("backslash-folders.zip")
        << int(UnZip::CreateDirFailed);
    // The target itself a link: writing would go through to the canary.
    QTest::newRow("target") << SplitsName << QStringLiteral("stored.zip") << int(UnZip::OpenFailed);
}

void TestUnZip::refusesLinksInTheDestination()
{
    QFETCH(QString, link);
    QFETCH(QString, file);
    QFETCH(int, extractCode);

    const Scratch scratch;
    // Removes the seeded Splits.csv for the target row; for "a" nothing is there and the failed
    // remove is harmless.
    QFile::remove(scratch.file(link));
    // The Splits.csv link points at the canary file itself; a folder link points at the canary
    // folder.
    const QString pointsTo =
        link == SplitsName ? scratch.canaryFile() : scratch.root() + QStringLiteral("/canary");
    QVERIFY(QFile::link(pointsTo, scratch.file(link)));

    UnZip unzip;
    QCOMPARE(unzip.openArchive(archive(file)), UnZip::Ok);
    QCOMPARE(unzip.extractAll(scratch.destination(), UnZip::ExtractPaths), extractCode);
    // The link must still be a link, neither replaced by a real file or folder nor written
    // through.
    QVERIFY(QFileInfo(scratch.file(link)).isSymbolicLink());
    const QString damage = scratch.outsideDamage();
    QVERIFY2(damage.isEmpty(), qPrintable(damage));
}

void TestUnZip::damagedCopiesNeverYieldWrongFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("entries");
    // Each row lists every entry the intact archive yields, so a successful run must produce
    // exactly these.
    QTest::newRow("stored") << QStringLiteral("stored.zip") << QStringList{SplitsName};
    QTest::newRow("subfolders") << QStringLiteral("subfolders.zip")
                                << QStringList{SplitsName, QStringLiteral("a/b/x.csv")};
    QTest::newRow("descriptor") << QStringLiteral("descriptor-signed.zip")
                                << QStringList{SplitsName};
}

// Cut at every length and changed at every byte, an archive either fails
// with a code or gives exactly its files: never a wrong file, never a crash.
void TestUnZip::damagedCopiesNeverYieldWrongFiles()
{
    QFETCH(QString, file);
    QFETCH(QStringList, entries);
    const QByteArray good = readFile(archive(file));
    QVERIFY(good.startsWith("PK"));

    QVector<QByteArray> damaged;
    // Every prefix, from 0 bytes up to one short of whole, then every single-byte change: an
    // archive of n bytes yields 2n copies.
    for (int size = 0; size < good.size(); ++size)
        damaged << good.left(size);
    for (int at = 0; at < good.size(); ++at) {
        QByteArray changed = good;
        // XOR with a nonzero constant always changes the byte at that position.
        changed[at] = char(changed[at] ^ 0x5a);
        damaged << changed;
    }

    const QTemporaryDir archives;
    const QString path = archives.filePath(QStringLiteral("damaged.zip"));
    // One Scratch is reused across copies, so it is not const and is reset before each.
    Scratch scratch;
    for (int i = 0; i < damaged.size(); ++i) {
        scratch.reset();
        QVERIFY(writeFile(path, damaged[i]));
        int code;
        {
            UnZip unzip;
            code = unzip.openArchive(path);
            // extractAll runs only after a successful open; otherwise the open code is the result.
            if (code == UnZip::Ok)
                code = unzip.extractAll(scratch.destination(), UnZip::ExtractPaths);
        }
        const QString where = QStringLiteral("copy %1, code %2").arg(i).arg(code);
        // Whatever the code, each file present must be either a correct entry or the untouched
        // seed.
        for (const QString &name : scratch.files()) {
            const QByteArray data = readFile(scratch.file(name));
            const bool right = entries.contains(name) && data == contents(name);
            QVERIFY2(right || (name == SplitsName && data == PreviousSplits),
                     qPrintable(where + QStringLiteral(": wrong ") + name));
        }
        // A copy that still reports Ok must give the full entry list and a replaced Splits.csv,
        // not a mix of old and new.
        if (code == UnZip::Ok) {
            QStringList expected = entries;
            expected.sort();
            QVERIFY2(scratch.files() == expected, qPrintable(where));
            QVERIFY2(readFile(scratch.file(SplitsName)) == contents(SplitsName), qPrintable(where));
        }
        const QString damage = scratch.outsideDamage();
        QVERIFY2(damage.isEmpty(), qPrintable(where + QLatin1Char(' ') + damage));
    }
}

void TestUnZip::extractArchiveWarnings_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("warning");
    // Each failing row expects exactly one warning with this text; the good row expects none.
    QTest::newRow("missing") << QStringLiteral("missing.zip") << false
                             << QStringLiteral("UnZip::openArchive failed (8)");
    QTest::newRow("not an archive") << QStringLiteral("zero-bytes.zip") << false
                                    << QStringLiteral("UnZip::openArchive failed (14)");
    QTest::newRow("bad CRC") << QStringLiteral("bad-crc.zip") << false
                             << QStringLiteral("UnZip::extractAll failed (5)");
    QTest::newRow("good") << QStringLiteral("subfolders.zip") << true << QString();
}

void TestUnZip::extractArchiveWarnings()
{
    QFETCH(QString, file);
    QFETCH(bool, result);
    QFETCH(QString, warning);

    const Scratch scratch;
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    QCOMPARE(ExtractArchive(archive(file), scratch.destination()), result);
    // True means Splits.csv now holds the archive's contents; false means the seeded bytes
    // survived.
    QCOMPARE(readFile(scratch.file(SplitsName)), result ? contents(SplitsName) : PreviousSplits);
}

// A name 1,000 folders deep, all of them present from an earlier run: the
// check looks at each folder once, not at every folder above each one.
void TestUnZip::deepPathCheckTakesLinearTime()
{
    const Scratch scratch;
    // Joined, this gives "d/d/…/d", 1,000 levels; mkpath creates them all, so the check finds
    // every folder present.
    QStringList folders(1000, QStringLiteral("d"));
    const QString deepest = folders.join(QLatin1Char('/'));
    QVERIFY(QDir().mkpath(scratch.file(deepest)));
    const QString name = deepest + QStringLiteral("/x.csv");

    QElapsedTimer timer;
    timer.start();
    QString reason;
    // On success safeTargetPath returns the joined destination path and leaves reason empty.
    QCOMPARE(safeTargetPath(scratch.destination(), name, &reason), scratch.file(name));
    QVERIFY2(reason.isEmpty(), qPrintable(reason));
    qInfo("1,000 folders deep: %lld ms", timer.elapsed());
    QVERIFY2(timer.elapsed() < 2000, "far slower than a linear walk");

    // A link at the bottom of the walk is still found.
    QVERIFY(QDir(scratch.file(deepest)).removeRecursively());
    QVERIFY(QFile::link(scratch.root() + QStringLiteral("/canary"), scratch.file(deepest)));
    // A refusal returns an empty path and says in reason which part is a link.
    QVERIFY(safeTargetPath(scratch.destination(), name, &reason).isEmpty());
    QVERIFY2(reason.endsWith(QStringLiteral(" is a link")), qPrintable(reason));
}

void TestUnZip::refusesBeyondBounds_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("openCode");
    QTest::addColumn<int>("extractCode");
    QTest::addColumn<QString>("warning");
    const int closed = UnZip::NoOpenArchive;
    // Each warning is the tail of the message, since its start holds the archive's full path.
    QTest::newRow("ratio-bomb.zip")
        << QStringLiteral("ratio-bomb.zip") << int(UnZip::InvalidArchive) << closed
        << QStringLiteral("ratio-bomb.zip\" refused: entry \"bomb-1.csv\" inflates ");
    QTest::newRow("entry-declares-1gib.zip")
        << QStringLiteral("entry-declares-1gib.zip") << int(UnZip::InvalidArchive) << closed
        << QStringLiteral("entry-declares-1gib.zip\" refused: entry \"Splits.csv\" declares "
                          "1073741824 bytes, more than the 268435456 we extract from one entry");
    QTest::newRow("total-too-large.zip")
        << QStringLiteral("total-too-large.zip") << int(UnZip::InvalidArchive) << closed
        << QStringLiteral("total-too-large.zip\" refused: its entries declare 629145600 bytes, "
                          "more than the 536870912 we extract from one archive");
    // This one opens and fails only at extraction: 1,000 "d" folders plus x.csv make the 1001
    // parts in the message.
    QTest::newRow("deep-entry.zip")
        << QStringLiteral("deep-entry.zip") << int(UnZip::Ok) << int(UnZip::OpenFailed)
        << QStringLiteral("deep-entry.zip\" refused: the name has 1001 parts, more than the 32 "
                          "we create");
}

void TestUnZip::refusesBeyondBounds()
{
    QFETCH(QString, file);
    QFETCH(int, openCode);
    QFETCH(int, extractCode);
    QFETCH(QString, warning);

    const Scratch scratch;
    // The escaped text is matched as a substring, so the message's leading path need not be
    // spelled out.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
    QElapsedTimer timer;
    timer.start();
    UnZip unzip;
    QCOMPARE(unzip.openArchive(archive(file)), openCode);
    QCOMPARE(unzip.extractAll(scratch.destination(), UnZip::ExtractPaths), extractCode);
    // Besides the code, the refusal must come within RefusalCeilingMs.
    QVERIFY(timer.elapsed() < RefusalCeilingMs);
    // Neither the destination nor anything beside it may change.
    const QString written = writtenAnything(scratch);
    QVERIFY2(written.isEmpty(), qPrintable(written));
}

// An entry's name can be 64 KiB long: the refusal quotes its start and says
// how long it is.
void TestUnZip::longEntryNameIsQuotedInPart()
{
    const Scratch scratch;
    // 1,000 × "d/" + "x.csv" is 2,005 characters; the message quotes the first 200 and gives this
    // total.
    const QString name = QStringLiteral("d/").repeated(1000) + QStringLiteral("x.csv");
    // Matched as whole text here, with the archive's full path, unlike the substring patterns
    // above.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("Archive entry \"%1\" ... (%2 characters in "
                                                   "all) of \"%3\" refused: the name has 1001 "
                                                   "parts, more than the 32 we create")
                                        .arg(name.left(200))
                                        .arg(name.size())
                                        .arg(archive(QStringLiteral("deep-entry.zip")))));
    UnZip unzip;
    QCOMPARE(unzip.openArchive(archive(QStringLiteral("deep-entry.zip"))), UnZip::Ok);
    QCOMPARE(unzip.extractAll(scratch.destination(), UnZip::ExtractPaths), UnZip::OpenFailed);
}

// 65,534 one-byte entries: each would be checked and written at every run.
// (Built here: the archive is 5 MB.)
void TestUnZip::refusesTooManyEntries()
{
    QVector<RawEntry> entries;
    // Names are base-36 numbers, e.g. "0", "z" for 35 and "10" for 36, so all 65,534 are distinct
    // and one to four characters long.
    for (int i = 0; i < 65534; ++i)
        entries.append({QByteArray::number(i, 36), QByteArrayLiteral("x")});
    const QTemporaryDir archives;
    const QString path = archives.filePath(QStringLiteral("many-entries.zip"));
    // Stored with no compression; the entry count still fits the 16-bit fields zipOf writes.
    QVERIFY(writeFile(path, zipOf(entries, false)));

    const Scratch scratch;
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QRegularExpression::escape(QStringLiteral(
                             "many-entries.zip\" refused: it holds 65534 entries, more than "
                             "the 1000 we extract"))));
    QElapsedTimer timer;
    timer.start();
    UnZip unzip;
    // The count alone refuses the archive at open, so extractAll then finds nothing open.
    QCOMPARE(unzip.openArchive(path), int(UnZip::InvalidArchive));
    QCOMPARE(unzip.extractAll(scratch.destination(), UnZip::ExtractPaths),
             int(UnZip::NoOpenArchive));
    QVERIFY(timer.elapsed() < RefusalCeilingMs);
    const QString written = writtenAnything(scratch);
    QVERIFY2(written.isEmpty(), qPrintable(written));
}

// An archive within every bound that a small disk cannot hold is refused
// before the first byte is written, where there is room it extracts.
void TestUnZip::refusesWhatTheDiskCannotHold()
{
    const QString file = archive(QStringLiteral("six-mib.zip"));
    // Needs a 4 MiB tmpfs; without root the test is skipped rather than failed.
    const SmallFileSystem small(QStringLiteral("4m"));
    if (!small.isMounted())
        QSKIP("a 4 MiB tmpfs cannot be mounted here (mounting needs root)");

    const QString destination = small.path() + QStringLiteral("/dest");
    QVERIFY(QDir().mkpath(destination));
    QVERIFY(writeFile(destination + QLatin1Char('/') + SplitsName, PreviousSplits));
    // Recorded so the refused run can be shown to have left no space taken.
    const qint64 freeBefore = QStorageInfo(small.path()).bytesAvailable();

    // The free-byte count varies from run to run, so only that part is a \d+ pattern; the rest is
    // escaped and matched literally.
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QRegularExpression::escape(
                               QStringLiteral("six-mib.zip\" refused: its entries need 6291456 "
                                              "bytes, and %1 has ")
                                   .arg(small.path())) +
                           QStringLiteral("\\d+ left")));
    QElapsedTimer timer;
    timer.start();
    {
        UnZip unzip;
        QCOMPARE(unzip.openArchive(file), int(UnZip::Ok));
        QCOMPARE(unzip.extractAll(destination, UnZip::ExtractPaths), int(UnZip::WriteFailed));
    }
    QVERIFY(timer.elapsed() < RefusalCeilingMs);
    QCOMPARE(QDir(destination).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{SplitsName});
    QCOMPARE(readFile(destination + QLatin1Char('/') + SplitsName), PreviousSplits);
    // Equal free space shows the refusal came before any byte was written, with no partial file
    // left taking room.
    QCOMPARE(QStorageInfo(small.path()).bytesAvailable(), freeBefore);

    // The same archive, extracted into the ordinary temporary location, must succeed.
    const Scratch scratch;
    UnZip unzip;
    QCOMPARE(unzip.openArchive(file), int(UnZip::Ok));
    QCOMPARE(unzip.extractAll(scratch.destination(), UnZip::ExtractPaths), int(UnZip::Ok));
    // 6 × 1024 × 1024 = 6,291,456 bytes of 'x', the same size the refusal above quotes.
    QVERIFY(readFile(scratch.file(SplitsName)) == QByteArray(6 * 1024 * 1024, 'x'));
}

// Runs the test object under a QCoreApplication with no GUI; the moc include below is needed
// because TestUnZip declares Q_OBJECT in this file.
QTEST_GUILESS_MAIN(TestUnZip)
#include "tst_unzip.moc"
