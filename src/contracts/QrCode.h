#pragma once

#include <QImage>
#include <QString>

class QPainter;

// The QR symbol of `text` (automatic mode, error correction L) as an N x N bitmap, one pixel
// per module, black on white, with a quiet zone of 4 modules on every side.
// Throws platform::Error when the text cannot be encoded.
QImage qrcodeBitmap(const QString& text);

// Draws the QR code of `text` at the top-left of `canvas`, stretched to fit width x height:
// scaled by the width when the width is smaller than the bitmap, otherwise by the height.
// Nothing else of the canvas is painted.
void gera_qrcode(int width, int height, QPainter* canvas, const QString& text);
