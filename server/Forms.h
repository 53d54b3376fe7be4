#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace assinatura {

// An application/x-www-form-urlencoded body, decoded strictly: a bad %XX or text that is not
// UTF-8 refuses the whole form rather than guessing.
class Form {
public:
    static std::optional<Form> parse(const QByteArray& body);
    bool has(const QString& name) const;
    // The first value of that name; empty when absent.
    QString value(const QString& name) const;

private:
    QList<QPair<QString, QString>> fields_;
};

// Base64 in MIME line form (CR LF breaks allowed); nothing when it does not decode.
std::optional<QByteArray> decodeMimeBase64(const QByteArray& text);

QString htmlEscape(const QString& text);
QString sha256Hex(const QByteArray& bytes);
// 256 random bits from the system's generator, URL-safe Base64 without padding (43 characters).
QString randomToken();

}  // namespace assinatura
