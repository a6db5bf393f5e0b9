#pragma once

// The temporary folder is shared with every local user, so nothing is
// written there by name without first checking where that name leads.

#include <QString>

// The absolute path at which `relativePath` may be written under `folder`,
// or an empty string, with `reason` set, when the name is absolute, climbs
// out of the folder, or a symbolic link stands at the target or on its way.
QString SafeTargetPath(const QString &folder, const QString &relativePath, QString *reason);
