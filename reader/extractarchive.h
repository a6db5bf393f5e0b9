#pragma once

#include <QString>

// Extracts every entry of the archive into the destination folder; false,
// after a warning with the reader's error code, when any step fails.
bool ExtractArchive(const QString &archivePath, const QString &destinationFolder);
