/*
 * Turns text into a QR symbol with libqrencode and copies its modules into a bitmap with one pixel
 * per module and a white border. It then paints that bitmap, stretched, onto a painter the caller
 * supplies.
 */
#include "contracts/QrCode.h"

#include <qrencode.h>

#include <QPainter>
#include <memory>

#include "platform/Errors.h"

namespace {
constexpr int kQuietZone = 4;

// Lets unique_ptr release the encoder's result with QRcode_free on every return from qrcodeBitmap.
struct QrCodeFree {
    void operator()(QRcode* code) const { QRcode_free(code); }
};
}  // namespace

QImage qrcodeBitmap(const QString& text) {
    const QByteArray data = text.toUtf8();
    // Case-sensitive 8-bit input; the encoder still picks numeric mode for a run of digits.
    std::unique_ptr<QRcode, QrCodeFree> code(
        QRcode_encodeString(data.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1));
    if (!code)
        throw platform::Error(
            QStringLiteral("Não foi possível gerar o QR Code de '%1'.").arg(text));

    const int modules = code->width;
    const int size = modules + 2 * kQuietZone;
    QImage bitmap(size, size, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    for (int row = 0; row < modules; ++row) {
        for (int column = 0; column < modules; ++column) {
            // In libqrencode's output the lowest bit of each byte marks a dark module, and rows
            // follow one another, each width bytes long.
            if (code->data[row * modules + column] & 1)
                bitmap.setPixel(column + kQuietZone, row + kQuietZone, qRgb(0, 0, 0));
        }
    }
    return bitmap;
}

void gera_qrcode(int width, int height, QPainter* canvas, const QString& text) {
    const QImage bitmap = qrcodeBitmap(text);
    // The bitmap is square, so both branches give one ratio for both sides. For example, a
    // 29-pixel bitmap in the 176 x 130 label is not wider than the label, so it is scaled by 130 /
    // 29, about 4.48, to roughly 130 pixels square.
    const double scale =
        width < bitmap.height() ? double(width) / bitmap.width() : double(height) / bitmap.height();
    const QRect target(0, 0, int(scale * bitmap.width()), int(scale * bitmap.height()));
    canvas->save();
    // A plain stretch: every module stays a sharp block of black or white.
    canvas->setRenderHint(QPainter::SmoothPixmapTransform, false);
    canvas->drawImage(target, bitmap);
    canvas->restore();
}
