/*
 * Builds this program's file paths as plain strings: each path function joins the home or
 * temporary folder, the fixed folder name and a file name through one helper, and the copy names
 * fill a number into a pattern. Nothing here touches the disk.
 */
#include "veskpaths.h"

#include <QDir>
#include <QStandardPaths>
#include <QStringList>

namespace {

constexpr QLatin1String VeskFolderName("Vesk");
constexpr QLatin1String IndexFileName("Vesk.csv");
constexpr QLatin1String UploadArchiveName("upload.zip");
constexpr QLatin1String CompetitionFileName("Competition.csv");
constexpr QLatin1String CopyLockPattern("VeskPrinter-copy-%1.lock");
constexpr QLatin1String CopyFolderPattern("VeskPrinter-copy-%1");

QString joinPieces(const QStringList &pieces)
{
    // A single piece comes back unchanged, and an empty piece still gets its separator:
    // {"/home/a", "", "x"} gives "/home/a//x".
    return pieces.join(QDir::separator());
}

} // namespace

namespace VeskPaths {

QString homeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

QString tempFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
}

QString join(const QString &folder, const QString &name)
{
    return joinPieces({folder, name});
}

QString veskFolder()
{
    return joinPieces({homeFolder(), VeskFolderName});
}

QString indexFile()
{
    return joinPieces({homeFolder(), VeskFolderName, IndexFileName});
}

QString uploadArchive()
{
    return joinPieces({homeFolder(), VeskFolderName, UploadArchiveName});
}

QString competitionFile(const QString &folderName)
{
    // folderName is put in as it is, so any separator inside it adds folder levels.
    return joinPieces({homeFolder(), VeskFolderName, folderName, CompetitionFileName});
}

QString copyLockName(int copyNumber)
{
    // A copyNumber of 2 gives "VeskPrinter-copy-2.lock".
    return QString(CopyLockPattern).arg(copyNumber);
}

QString copyFolderName(int copyNumber)
{
    return QString(CopyFolderPattern).arg(copyNumber);
}

} // namespace VeskPaths
