// The webservice's replies: any body is read without a fault; a JSON object's string member
// comes back exactly as sent.
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "webservice/Webservice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<QString> mensagem =
        webservice::replyMember(body, QStringLiteral("mensagem"));
    const std::optional<QString> token = webservice::replyMember(body, QStringLiteral("token"));
    const std::optional<QJsonObject> object = webservice::jsonObject(body);
    if ((mensagem || token) && !object)
        std::abort();

    // The same bytes as the value of a member: the member reads back as that text.
    const QString text = QString::fromUtf8(body);
    const QByteArray wrapped =
        QJsonDocument(QJsonObject{{QStringLiteral("mensagem"), text}}).toJson();
    if (webservice::replyMember(wrapped, QStringLiteral("mensagem")) != text)
        std::abort();
    return 0;
}
