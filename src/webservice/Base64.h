#pragma once

#include <QByteArray>
#include <QString>

namespace webservice {

// Base64 (RFC 4648 alphabet, "=" padding) in MIME line form: CR LF after every 76th
// character, also after the last one when it fills its line.
QString codifica_base64(const char* data, qint64 length);
QString codifica_base64(const QByteArray& bytes);

// The whole file's bytes, unconverted, as codifica_base64 text.
// Throws platform::FileError naming the file when it cannot be read.
QString arquivo_base64(const QString& path);

}  // namespace webservice
