/*
 * Writes the files in files() order, the results last, and stops at the first failure with a
 * reason prefixed by the file's name.
 */
#include "boardfolder.h"

#include "safepath.h"

#include <QDir>
#include <QSaveFile>

namespace BoardFolderText {
inline constexpr char NoFolder[] = "the folder does not exist";
} // namespace BoardFolderText

bool writeBoardFolder(const QString &folder, const BoardFiles &files, QString *error)
{
    if (!QDir(folder).exists()) {
        *error = QString::fromLatin1(BoardFolderText::NoFolder);
        return false;
    }
    for (const BoardFile &file : files.files()) {
        QString reason;
        // An empty path means safeTargetPath refused the name; its reason is passed on.
        const QString target = safeTargetPath(folder, file.fileName, &reason);
        if (target.isEmpty()) {
            *error = file.fileName + QLatin1String(": ") + reason;
            return false;
        }
        // QSaveFile writes beside the target and replaces it only on commit, so a failure here
        // leaves that file's old copy, while files already written stay new.
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(file.body) != file.body.size() ||
            !out.commit()) {
            *error = file.fileName + QLatin1String(": ") + out.errorString();
            return false;
        }
    }
    return true;
}
