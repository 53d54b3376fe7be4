/*
 * Talks to the contract webservice through RestRequest objects. requestToken fills the login
 * request and takes "token" from its JSON reply. uploadContract sends the contract file in base64
 * with the token and contract number, and turns each failed exchange into a platform::Error or
 * FileError. jsonObject and replyMember are the reply readers both of them share: a body that is
 * not a JSON object counts as having no members, so callers only branch on an empty optional. The
 * overloads that take a RestServer build a fresh request and hand it to the overloads that take a
 * RestRequest, which a caller can prepare itself.
 */
#include "webservice/Webservice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <optional>

#include "platform/Errors.h"
#include "webservice/Base64.h"

namespace webservice {

namespace {

// The member's value as text: a string without its quotes, a number as its digits.
QString valueText(const QJsonValue& value) {
    // Scalars go through QVariant, so a Double 3 comes out as "3" and a Bool as "true" or "false".
    // Objects and arrays come back as compact JSON text. Null and Undefined give an empty string,
    // which replyMember still reports as a present member.
    switch (value.type()) {
        case QJsonValue::String:
        case QJsonValue::Double:
        case QJsonValue::Bool:
            return value.toVariant().toString();
        case QJsonValue::Object:
            return QString::fromUtf8(
                QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
        case QJsonValue::Array:
            return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
        default:
            return QString();
    }
}

}  // namespace

std::optional<QJsonObject> jsonObject(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // A well-formed document whose top level is an array or a scalar is treated like a parse
    // failure.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QString> replyMember(const QByteArray& body, const QString& name) {
    const std::optional<QJsonObject> object = jsonObject(body);
    // The member must exist, but its value may be anything: a null member yields an empty string
    // rather than nullopt.
    if (!object || !object->contains(name))
        return std::nullopt;
    return valueText(object->value(name));
}

namespace {

[[noreturn]] void notSent(const QString& reason) {
    // The reason goes after the colon and the message adds the final period, so callers pass
    // lower-case text without one.
    throw platform::Error(QStringLiteral("O contrato não foi enviado: %1.").arg(reason));
}

}  // namespace

QString webserviceBaseUrl(const QString& server) {
    return QStringLiteral("http://") + server + QStringLiteral(":81/LGPD");
}

QString requestToken(RestRequest& loginRequest, const QString& login, const QString& senha,
                     int codEmpresa) {
    loginRequest.setParam(QStringLiteral("cod_empresa"), QString::number(codEmpresa));
    loginRequest.setParam(QStringLiteral("login"), login);
    loginRequest.setParam(QStringLiteral("senha"), senha);
    const platform::HttpReply reply = loginRequest.execute();
    // An error status yields an empty token without reading the body; a JSON reply without "token"
    // does the same through value_or.
    if (!reply.ok)
        return QString();
    return replyMember(reply.body, QStringLiteral("token")).value_or(QString());
}

QString requestToken(const RestServer& server, const QString& login, const QString& senha,
                     int codEmpresa) {
    RestRequest request = RestRequest::login(server);
    return requestToken(request, login, senha, codEmpresa);
}

QString uploadContract(RestRequest& uploadRequest, const QString& token, const QString& filePath,
                       const QString& numeroContrato, const platform::HttpProgress& progress) {
    uploadRequest.setParam(QStringLiteral("token"), token);
    uploadRequest.setParam(QStringLiteral("numero_contrato"), numeroContrato);
    try {
        // A FileError while reading the file is thrown again under the same prefix, with its first
        // letter lowered so it reads on from the colon; unlike notSent, no period is added.
        uploadRequest.setParam(QStringLiteral("arquivo"), arquivo_base64(filePath));
    } catch (const platform::FileError& error) {
        QString reason = error.text();
        if (!reason.isEmpty())
            reason[0] = reason.at(0).toLower();
        throw platform::FileError(QStringLiteral("O contrato não foi enviado: %1").arg(reason));
    }

    // The progress callback reaches execute here and can end the request, which then comes back
    // marked cancelled.
    const platform::HttpReply reply = uploadRequest.execute(uploadTimeoutMs, progress);
    if (reply.timedOut) {
        // Whether the file went whole decides what the user should do next.
        if (reply.requestSentWhole)
            throw platform::Error(
                QStringLiteral("O webservice parou de responder depois de receber o arquivo "
                               "inteiro: o contrato pode ter sido gravado. Confira a situação "
                               "do contrato antes de enviar de novo."));
        // notSent never returns, so the cancelled check below only runs for replies that did not
        // time out.
        notSent(
            QStringLiteral("o webservice parou de responder antes de receber o arquivo "
                           "inteiro"));
    }
    if (reply.cancelled)
        notSent(QStringLiteral("o envio foi cancelado"));
    // The webservice may explain a refusal in "mensagem" under an error status; show it then too.
    if (const std::optional<QString> mensagem = replyMember(reply.body, QStringLiteral("mensagem")))
        return *mensagem;
    // Only reached when the body has no "mensagem"; the transport's error text then becomes the
    // reason.
    if (!reply.ok)
        notSent(reply.error);
    // A body that is not JSON and a JSON object without "mensagem" get different reasons, so the
    // user learns which one it was.
    if (!jsonObject(reply.body))
        notSent(QStringLiteral("a resposta do webservice não é um objeto JSON"));
    // Every path through this function either returns the webservice's "mensagem" or throws.
    notSent(QStringLiteral("a resposta do webservice não traz a \"mensagem\""));
}

QString uploadContract(const RestServer& server, const QString& token, const QString& filePath,
                       const QString& numeroContrato) {
    RestRequest request = RestRequest::upload(server);
    return uploadContract(request, token, filePath, numeroContrato);
}

QString contractDocumentAddress(const QString& baseUrl, const QString& token,
                                const QString& numero) {
    return baseUrl + QStringLiteral("/contrato/gerar?token=") + token +
           QStringLiteral("&numero_contrato=") + numero;
}

}  // namespace webservice
