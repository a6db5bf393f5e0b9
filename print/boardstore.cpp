/*
 * Keeps each board's memory in a JSON file inside a folder for each copy of the program, and names
 * the file by a hash of the board's key. load reads a board's file at most once per store. It
 * checks the kind, the version and the stored key against the key asked for, then hands the board
 * object to PrintedClasses::restore. A file that fails any check is renamed aside with a warning,
 * so the next save starts it fresh. save wraps PrintedClasses::save in the same fields and writes
 * it through QSaveFile, so the old file is replaced only when the commit succeeds.
 */
#include "boardstore.h"

#include "printtexts.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// What a board file says it is; anything else is not ours.
constexpr QLatin1String FileKind("vesk-printer board");
// A file with any other version is set aside in load, not converted.
constexpr int FileVersion = 1;
// A board file is small: its size is bounded before it is read.
constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;

namespace Field {
constexpr QLatin1String Kind("kind");
constexpr QLatin1String Version("version");
constexpr QLatin1String Printer("printer");
constexpr QLatin1String Narrow("narrow");
constexpr QLatin1String Competition("competition");
constexpr QLatin1String Board("board");
} // namespace Field

} // namespace

// Joins printer, format and competition with newlines; printer "P", narrow, competition "c" gives
// "P\nnarrow\nc". BoardKey::operator== compares these strings, and the memory files a board under
// the same string.
QString BoardKey::id() const
{
    return printer % QLatin1Char('\n') %
           (narrow ? QLatin1String("narrow") : QLatin1String("wide")) % QLatin1Char('\n') %
           competition;
}

BoardStore::BoardStore(int copyNumber, const QString &folder) : m_folder(folder)
{
    // With no folder given, copy 2 uses "<app data>/boards/copy-2", so copies of the program never
    // share board files.
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) %
                   QStringLiteral("/boards/copy-%1").arg(copyNumber);
}

QString BoardStore::filePath(const BoardKey &key) const
{
    // The first 20 hex digits of the SHA-1 of the UTF-8 id give a name of fixed length whatever
    // characters the printer or competition use. The file repeats the full key, so two keys
    // sharing a name are caught in load as foreign.
    const QByteArray hash =
        QCryptographicHash::hash(key.id().toUtf8(), QCryptographicHash::Sha1).toHex().left(20);
    return m_folder % QStringLiteral("/board-") % QString::fromLatin1(hash) %
           QStringLiteral(".json");
}

void BoardStore::setAside(const QString &path, const QString &why) const
{
    // The UTC time to the second is appended, so earlier set-aside files stay next to the new one
    // for inspection.
    const QString aside =
        path % QStringLiteral(".set-aside-") %
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
    QFile::rename(path, aside);
    qWarning(PrintText::BoardFileSetAside, qUtf8Printable(QDir::toNativeSeparators(path)),
             qUtf8Printable(why), qUtf8Printable(QDir::toNativeSeparators(aside)));
}

void BoardStore::load(PrintedClasses &memory, const BoardKey &key,
                      PrintedClasses::Clock::time_point now)
{
    const QString board = key.id();
    if (m_loaded.contains(board))
        return;
    // The board is marked before the file is read, so a missing, unreadable, damaged or foreign
    // file is not read again by later loads. The memory keeps whatever it already had.
    m_loaded.append(board);
    const QString path = filePath(key);
    QFile file(path);
    if (!file.exists())
        return; // a new board
    // A file larger than MaxFileBytes is treated as unreadable, and the read below is capped at
    // the same size.
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxFileBytes) {
        setAside(path, QString::fromLatin1(PrintText::BoardFileUnreadable));
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.read(MaxFileBytes), &error);
    file.close();
    // A document that is not an object yields an empty object here; the checks below then reject
    // it by its kind.
    const QJsonObject saved = document.object();
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        saved.value(Field::Kind).toString() != FileKind ||
        saved.value(Field::Version).toInt() != FileVersion) {
        setAside(path, QString::fromLatin1(PrintText::BoardFileDamaged));
        return;
    }
    // The key stored inside must match the key asked for field by field; a mismatch means the file
    // belongs to another board.
    if (saved.value(Field::Printer).toString() != key.printer ||
        saved.value(Field::Narrow).toBool() != key.narrow ||
        saved.value(Field::Competition).toString() != key.competition) {
        setAside(path, QString::fromLatin1(PrintText::BoardFileForeign));
        return;
    }
    // The memory itself judges the board's contents; if it refuses them, the file is set aside as
    // damaged.
    if (!memory.restore(board, saved.value(Field::Board).toObject(), now))
        setAside(path, QString::fromLatin1(PrintText::BoardFileDamaged));
}

bool BoardStore::save(const PrintedClasses &memory, const BoardKey &key,
                      PrintedClasses::Clock::time_point now) const
{
    QJsonObject saved;
    saved.insert(Field::Kind, FileKind);
    saved.insert(Field::Version, FileVersion);
    saved.insert(Field::Printer, key.printer);
    saved.insert(Field::Narrow, key.narrow);
    saved.insert(Field::Competition, key.competition);
    saved.insert(Field::Board, memory.save(key.id(), now));
    const QString path = filePath(key);
    QSaveFile file(path);
    const QByteArray bytes = QJsonDocument(saved).toJson(QJsonDocument::Compact);
    // mkpath creates the copy's folder on first save. QSaveFile writes to a temporary file and
    // renames it only on commit. A short write or a failed commit leaves the previous file
    // untouched, and the save file's error is logged.
    if (QDir().mkpath(m_folder) && file.open(QIODevice::WriteOnly) &&
        file.write(bytes) == bytes.size() && file.commit())
        return true;
    qWarning(PrintText::BoardFileNotWritten, qUtf8Printable(QDir::toNativeSeparators(path)),
             qUtf8Printable(file.errorString()));
    return false;
}
