#pragma once

// The user's choices as the settings file keeps them between runs: the
// INI file of organisation "Trelk", application "VeskPrinter" (copy n > 1:
// "VeskPrinter-n"), every key in the group "General". The window and the
// tests read and write them only through this type.

#include <QSettings>
#include <QString>

struct WindowSettings
{
    QString printer;
    // Stored as text or number; anything that is no number reads as 0,
    // which the window's spin box raises to its minimum.
    int interval = 0;
    bool narrow = false;
    bool changedOnly = false;
    int changedRows = 1;
    int changedMinutes = 0;
    // Rows on paper: only runners who came back, and only the first places.
    bool finishedOnly = false;
    int topPlaces = 0; // 0: every place
    // Periodic printing was on when the window closed.
    bool periodic = false;
    // The results on screens: the web server and its port, and the folder
    // the board is also written into (empty: none).
    static constexpr int DefaultBoardPort = 8088;
    bool boardEnabled = false;
    int boardPort = DefaultBoardPort;
    QString boardFolder;

    // The choices of copy `copyNumber`; defaults for what is not stored.
    static WindowSettings load(int copyNumber = 1);
    // Writes every key and the file; the settings' status after writing,
    // QSettings::NoError when the file holds them.
    QSettings::Status save(int copyNumber = 1) const;
    // Whether the choices of copy `copyNumber` can be written at all.
    static bool isWritable(int copyNumber = 1);
    // The file the choices of copy `copyNumber` live in.
    static QString fileName(int copyNumber = 1);
    // Removes every stored choice of copy `copyNumber`.
    static void clear(int copyNumber = 1);
};
