/*
 * Builds form POST requests for the webservice. RestServer holds the base URL and the fixed
 * headers. RestRequest pairs a resource with a list of parameter names and a parallel list of
 * values that can only be reached by name. execute sends them in list order through
 * platform::postForm. A request keeps a pointer to its server, so the server must outlive it.
 */
#include "webservice/RestClient.h"

#include "platform/Errors.h"

namespace webservice {

QList<QPair<QByteArray, QByteArray>> RestServer::headers() const {
    return {{"Accept", accept}, {"Accept-Charset", acceptCharset}, {"Content-Type", contentType}};
}

RestRequest::RestRequest(const RestServer& server, QString resource, QStringList paramNames)
    : server_(&server),
      resource_(std::move(resource)),
      paramNames_(std::move(paramNames)),
      values_(paramNames_.size()) {}

RestRequest RestRequest::login(const RestServer& server) {
    return RestRequest(
        server, QStringLiteral("login"),
        {QStringLiteral("login"), QStringLiteral("senha"), QStringLiteral("cod_empresa")});
}

RestRequest RestRequest::upload(const RestServer& server) {
    return RestRequest(
        server, QStringLiteral("contrato/pdf"),
        {QStringLiteral("token"), QStringLiteral("arquivo"), QStringLiteral("numero_contrato")});
}

QUrl RestRequest::url() const {
    // The base URL and the resource are joined by one slash, e.g. base ".../lgpd" and resource
    // "login" give ".../lgpd/login".
    return QUrl(server_->baseUrl() + QLatin1Char('/') + resource_);
}

int RestRequest::indexOf(const QString& name) const {
    // Takes the first matching name; an unknown name throws an error naming both the resource and
    // the parameter.
    const int index = paramNames_.indexOf(name);
    if (index < 0) {
        throw platform::Error(
            QStringLiteral("A requisição \"%1\" não tem o parâmetro \"%2\".").arg(resource_, name));
    }
    return index;
}

void RestRequest::setParam(const QString& name, const QString& value) {
    values_[indexOf(name)] = value;
}

QString RestRequest::param(const QString& name) const {
    // indexOf throws before an invalid index can reach at().
    return values_.at(indexOf(name));
}

platform::HttpReply RestRequest::execute(int timeoutMs,
                                         const platform::HttpProgress& progress) const {
    QList<QPair<QString, QString>> fields;
    // A parameter that was never set is sent as an empty string.
    for (int i = 0; i < paramNames_.size(); ++i)
        fields.append({paramNames_.at(i), values_.at(i)});
    return platform::postForm(url(), server_->headers(), fields, timeoutMs, progress);
}

}  // namespace webservice
