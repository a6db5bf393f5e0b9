/*
 * Encodes the text as UTF-8 bytes, version 0 letting the library pick the smallest fitting size,
 * and copies bit 0 of each module; failure leaves size 0.
 */
#include "qrcode.h"

#include <qrencode.h>

#include <memory>

QrCode encodeQrCode(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    QrCode result;
    if (!code)
        return result;
    result.size = code->width;
    result.dark.resize(qsizetype(code->width) * code->width);
    for (qsizetype i = 0; i < result.dark.size(); ++i)
        result.dark[i] = char(code->data[i] & 1); // bit 0: dark
    return result;
}
