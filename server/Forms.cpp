/*
 * Decodes form-encoded request bodies into ordered name and value pairs, and supplies small
 * helpers: strict MIME Base64 decoding, HTML escaping, SHA-256 hex digests and random URL-safe
 * tokens. formDecode turns '+' into a space and each %XX into one byte, then requires the joined
 * bytes to be valid UTF-8. Form::parse applies it to each name and value, and has and value search
 * the pairs in order, so the first of a repeated name wins.
 */
#include "Forms.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <array>

namespace assinatura {

namespace {
// Value of one hex digit in either case, or -1 for any other byte, which formDecode treats as a
// malformed escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<QString> formDecode(const QByteArray& text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '+') {
            bytes += ' ';
        } else if (c == '%') {
            // A '%' needs two more bytes after it: for "a%4" (size 3, i = 1) i + 2 = 3 is not
            // below 3, so the whole decode fails.
            if (i + 2 >= text.size())
                return std::nullopt;
            const int high = hexValue(text.at(i + 1));
            const int low = hexValue(text.at(i + 2));
            if (high < 0 || low < 0)
                return std::nullopt;
            // For "%C3", 12 * 16 + 3 = 195, the byte 0xC3; the two digits are then skipped.
            bytes += char(high * 16 + low);
            i += 2;
        } else {
            bytes += c;
        }
    }
    // UTF-8 is checked only after all escapes are joined, so a character split across escapes, as
    // in %C3%A9, decodes as one character.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}
}  // namespace

std::optional<Form> Form::parse(const QByteArray& body) {
    Form form;
    if (body.isEmpty())
        return form;
    for (const QByteArray& pair : body.split('&')) {
        // Empty pairs, as in "a=1&&b=2" or after a trailing '&', are skipped rather than refused.
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        // A pair with no '=' is a name with an empty value; a pair with an empty name, such as
        // "=x", refuses the whole form.
        const auto name = formDecode(equals < 0 ? pair : pair.left(equals));
        const auto value = formDecode(equals < 0 ? QByteArray() : pair.mid(equals + 1));
        if (!name || !value || name->isEmpty())
            return std::nullopt;
        form.fields_.append({*name, *value});
    }
    return form;
}

bool Form::has(const QString& name) const {
    for (const auto& field : fields_)
        if (field.first == name)
            return true;
    return false;
}

QString Form::value(const QString& name) const {
    for (const auto& field : fields_)
        if (field.first == name)
            return field.second;
    return QString();
}

// Only CR and LF are removed; any other whitespace stays and makes the decode fail, and unpadded
// input whose length is not a multiple of 4 is refused.
std::optional<QByteArray> decodeMimeBase64(const QByteArray& text) {
    QByteArray compact;
    compact.reserve(text.size());
    for (const char c : text)
        if (c != '\r' && c != '\n')
            compact += c;
    if (compact.size() % 4 != 0)
        return std::nullopt;
    auto result =
        QByteArray::fromBase64Encoding(std::move(compact), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return std::move(result.decoded);
}

QString htmlEscape(const QString& text) {
    return text.toHtmlEscaped();
}

QString sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString randomToken() {
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->generate(words.begin(), words.end());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), sizeof(words));
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

}  // namespace assinatura
