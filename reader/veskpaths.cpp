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

QString join(const QStringList &pieces)
{
    return pieces.join(QDir::separator());
}

} // namespace

namespace VeskPaths {

QString HomeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

QString TempFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
}

QString Join(const QString &folder, const QString &name)
{
    return join({folder, name});
}

QString VeskFolder()
{
    return join({HomeFolder(), VeskFolderName});
}

QString IndexFile()
{
    return join({HomeFolder(), VeskFolderName, IndexFileName});
}

QString UploadArchive()
{
    return join({HomeFolder(), VeskFolderName, UploadArchiveName});
}

QString CompetitionFolder(const QString &competitionFolder)
{
    return join({HomeFolder(), VeskFolderName, competitionFolder});
}

QString CompetitionFile(const QString &competitionFolder)
{
    return join({HomeFolder(), VeskFolderName, competitionFolder, CompetitionFileName});
}

QString CopyLockName(int copyNumber)
{
    return QString(CopyLockPattern).arg(copyNumber);
}

QString CopyFolderName(int copyNumber)
{
    return QString(CopyFolderPattern).arg(copyNumber);
}

} // namespace VeskPaths
