#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "webservice/RestClient.h"

namespace webservice {

// A webservice request gives up after 15 seconds in which nothing moved either way.
constexpr int uploadTimeoutMs = 15000;

// A reply body as a JSON object; nothing when it is none.
std::optional<QJsonObject> jsonObject(const QByteArray& body);
// A member of a JSON reply as text (a string without its quotes, a number as its digits);
// nothing when the body is no JSON object or lacks the member.
std::optional<QString> replyMember(const QByteArray& body, const QString& name);

// "http://" + server + ":81/LGPD": the webservice runs on the database host.
QString webserviceBaseUrl(const QString& server);

// Asks for the session token. Any failure gives an empty token and shows nothing: the user
// can still work, and the webservice judges the empty token later.
QString requestToken(RestRequest& loginRequest, const QString& login, const QString& senha,
                     int codEmpresa);
QString requestToken(const RestServer& server, const QString& login, const QString& senha,
                     int codEmpresa);

// Sends the file as the signed document of the contract and returns the webservice's
// "mensagem". Throws platform::Error ("O contrato não foi enviado: ...") when the file cannot
// be read or no usable reply arrives; `progress` hears how much of the request has gone out
// and may cancel it.
QString uploadContract(RestRequest& uploadRequest, const QString& token, const QString& filePath,
                       const QString& numeroContrato, const platform::HttpProgress& progress = {});
QString uploadContract(const RestServer& server, const QString& token, const QString& filePath,
                       const QString& numeroContrato);

// The address where the browser gets the contract document; token and number go in as they
// stand, unencoded.
QString contractDocumentAddress(const QString& baseUrl, const QString& token,
                                const QString& numero);

}  // namespace webservice
