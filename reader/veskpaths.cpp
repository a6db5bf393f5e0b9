#include "veskpaths.h"

#include <QDir>
#include <QStandardPaths>
#include <QStringList>

namespace {

constexpr QLatin1String VeskFolder("Vesk");
constexpr QLatin1String IndexFileName("Vesk.csv");
constexpr QLatin1String UploadArchiveName("upload.zip");
constexpr QLatin1String CompetitionFileName("Competition.csv");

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

QString IndexFile()
{
    return join({HomeFolder(), VeskFolder, IndexFileName});
}

QString UploadArchive()
{
    return join({HomeFolder(), VeskFolder, UploadArchiveName});
}

QString CompetitionFile(const QString &competitionFolder)
{
    return join({HomeFolder(), VeskFolder, competitionFolder, CompetitionFileName});
}

QString InTempFolder(const QString &name)
{
    return join({TempFolder(), name});
}

} // namespace VeskPaths
