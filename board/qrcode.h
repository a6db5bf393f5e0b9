#pragma once

#include <QByteArray>
#include <QString>

// A QR code as its square of modules, for the window to paint.
struct QrCode
{
    int size = 0;    // modules per side; 0 when the text could not be encoded
    QByteArray dark; // size * size entries, row by row, 1 for a dark module
    bool isDark(int x, int y) const { return dark.at(y * size + x) != 0; }
};

// Encodes `text` (a web address) with medium error correction.
QrCode encodeQrCode(const QString &text);
