/*
 * Encodes the whole input with QByteArray::toBase64, then copies the result out in 76-character
 * slices. The file variant reads every byte first and reports a failure to open or read as
 * platform::FileError.
 */
#include "webservice/Base64.h"

#include <QFile>

#include "platform/Errors.h"

namespace webservice {

namespace {
constexpr qsizetype lineLength = 76;
}

QString codifica_base64(const char* data, qint64 length) {
    // Zero or negative lengths give empty text, with no line break.
    if (length <= 0)
        return QString();
    const QByteArray plain =
        QByteArray::fromRawData(data, static_cast<qsizetype>(length)).toBase64();
    QByteArray lines;
    // Reserves two extra bytes for each full line. Example: 100 input bytes give 136 characters,
    // which is one full line plus 60, so 138 bytes.
    lines.reserve(plain.size() + (plain.size() / lineLength) * 2);
    for (qsizetype start = 0; start < plain.size(); start += lineLength) {
        const qsizetype count = std::min(lineLength, plain.size() - start);
        lines.append(plain.constData() + start, count);
        // A short last slice gets no CR LF. Example: 57 input bytes give exactly 76 characters, so
        // the text ends with CR LF.
        if (count == lineLength)
            lines.append("\r\n");
    }
    // Base64 output is plain ASCII, so reading it as Latin-1 changes nothing.
    return QString::fromLatin1(lines);
}

QString codifica_base64(const QByteArray& bytes) {
    return codifica_base64(bytes.constData(), bytes.size());
}

QString arquivo_base64(const QString& path) {
    QFile file(path);
    const auto unreadable = [&]() {
        return platform::FileError(QStringLiteral("Não foi possível ler o arquivo \"%1\": %2.")
                                       .arg(path, file.errorString()));
    };
    if (!file.open(QIODevice::ReadOnly))
        throw unreadable();
    const QByteArray bytes = file.readAll();
    // A read can fail after a successful open, so the error is checked again after readAll.
    if (file.error() != QFileDevice::NoError)
        throw unreadable();
    return codifica_base64(bytes);
}

}  // namespace webservice
