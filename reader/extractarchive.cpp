#include "extractarchive.h"

#include "unzip.h"

#include <QtGlobal>

namespace {

constexpr char OpenArchiveFailedWarning[] = "UnZip::openArchive failed (%d)";
constexpr char ExtractAllFailedWarning[] = "UnZip::extractAll failed (%d)";

} // namespace

bool ExtractArchive(const QString &archivePath, const QString &destinationFolder)
{
    // A local, so the archive is closed on every way out.
    UnZip unzip;
    const int openCode = unzip.openArchive(archivePath);
    if (openCode != UnZip::Ok) {
        qWarning(OpenArchiveFailedWarning, openCode);
        return false;
    }
    const int extractCode = unzip.extractAll(destinationFolder, UnZip::ExtractPaths);
    if (extractCode != UnZip::Ok) {
        qWarning(ExtractAllFailedWarning, extractCode);
        return false;
    }
    return true;
}
