#pragma once

// Keeps what each results board has across restarts: one file per board (a
// printer, a format and a competition) in the program's own data folder,
// one folder per copy of the program. A file is written whole or not at all
// after each print that reached paper; a file that is damaged, or belongs
// to another board, is set aside with a warning and never trusted.

#include "printedclasses.h"

#include <QString>

struct BoardKey
{
    QString printer;
    bool narrow = false;
    QString competition; // the competition's folder

    // The key the memory uses for this board.
    QString id() const;
    bool operator==(const BoardKey &other) const { return id() == other.id(); }
};

class BoardStore
{
public:
    // `folder` empty: the program's data folder for copy `copyNumber`.
    explicit BoardStore(int copyNumber, const QString &folder = QString());

    // Reads the board's file into `memory`, unless the memory has it already.
    void load(PrintedClasses &memory, const BoardKey &key, PrintedClasses::Clock::time_point now);
    // False, after a warning, when the file cannot be written.
    bool save(const PrintedClasses &memory, const BoardKey &key,
              PrintedClasses::Clock::time_point now) const;

    QString filePath(const BoardKey &key) const;

private:
    void setAside(const QString &path, const QString &why) const;

    QString m_folder;
    QStringList m_loaded; // boards read once already
};
