#include "safepath.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

QString refuse(QString *reason, const QString &why)
{
    if (reason)
        *reason = why;
    return {};
}

} // namespace

QString safeTargetPath(const QString &folder, const QString &relativePath, QString *reason)
{
    if (relativePath.isEmpty())
        return refuse(reason, QStringLiteral("the name is empty"));
    if (relativePath.contains(QChar(0)))
        return refuse(reason, QStringLiteral("the name holds a NUL character"));
    // On Windows a backslash separates folders and a colon names a drive or
    // a stream: either would lead somewhere the name does not say.
    if (relativePath.contains(QLatin1Char('\\')))
        return refuse(reason, QStringLiteral("the name holds a backslash"));
    if (relativePath.contains(QLatin1Char(':')))
        return refuse(reason, QStringLiteral("the name holds a drive or a colon"));
    if (relativePath.startsWith(QLatin1Char('/')))
        return refuse(reason, QStringLiteral("the name is absolute"));

    QStringList parts;
    for (const QString &part : relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (parts.isEmpty())
                return refuse(reason, QStringLiteral("the name climbs out of the folder"));
            parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    if (parts.isEmpty())
        return refuse(reason, QStringLiteral("the name leads to the folder itself"));

    // The folder itself may be reached through a link (a temporary folder
    // often is); below it, nothing may be one. With "." and ".." resolved by
    // name and no link on the way, the path cannot lead outside the folder,
    // so each part is looked at once, by itself: the check stays linear in
    // the depth.
    const QString root = QDir(folder).absolutePath();
    QString path = root;
    path.reserve(root.size() + relativePath.size() + 1);
    bool present = true;
    for (const QString &part : parts) {
        path += QLatin1Char('/');
        path += part;
        // Below a part that does not exist, nothing does.
        if (!present)
            continue;
        const QFileInfo info(path);
        if (info.isSymbolicLink() || info.isJunction())
            return refuse(reason, QStringLiteral("%1 is a link").arg(path));
        present = info.exists();
    }
    return path;
}
