#pragma once

#include "boardfiles.h"

#include <QString>

// Writes every board file into `folder`, each replaced whole, so a web
// server or sync tool never picks up half a file. False, with `error` set,
// at the first file that cannot be written safely.
bool writeBoardFolder(const QString &folder, const BoardFiles &files, QString *error);
