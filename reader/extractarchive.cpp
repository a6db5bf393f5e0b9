/*
 * Opens the archive and extracts all its entries under the destination folder. If either step
 * returns a code other than Ok, that code is logged in a warning and the function returns false.
 */
#include "extractarchive.h"

#include "unzip.h"

#include <QtGlobal>

namespace {

namespace Warning {
constexpr char OpenArchiveFailed[] = "UnZip::openArchive failed (%d)";
constexpr char ExtractAllFailed[] = "UnZip::extractAll failed (%d)";
} // namespace Warning

} // namespace

bool ExtractArchive(const QString &archivePath, const QString &destinationFolder)
{
    // A local, so the archive is closed on every way out.
    UnZip unzip;
    const int openCode = unzip.openArchive(archivePath);
    if (openCode != UnZip::Ok) {
        qWarning(Warning::OpenArchiveFailed, openCode);
        return false;
    }
    // ExtractPaths keeps each entry's folders; it is the only option extractAll accepts.
    const int extractCode = unzip.extractAll(destinationFolder, UnZip::ExtractPaths);
    if (extractCode != UnZip::Ok) {
        qWarning(Warning::ExtractAllFailed, extractCode);
        return false;
    }
    return true;
}
