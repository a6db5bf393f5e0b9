#pragma once

// The temporary folder is shared with every local user, so nothing is
// written there by name without first checking where that name leads.

#include <QString>

// The absolute path at which `relativePath` may be written under `folder`,
// or an empty string, with `reason` set, when the name is empty, absolute,
// holds NUL, a backslash or a colon (a drive or stream on Windows), climbs
// out of the folder once its "." and ".." parts are resolved, or when a link
// stands at the target or on its way. `folder` itself may be a link.
QString safeTargetPath(const QString &folder, const QString &relativePath, QString *reason);
