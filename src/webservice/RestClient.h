#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "platform/Http.h"

namespace webservice {

// The webservice client: its base address and the headers every request carries.
class RestServer {
public:
    static inline const QString defaultBaseUrl = QStringLiteral("http://localhost:81/lgpd");
    static inline const QByteArray accept =
        QByteArrayLiteral("application/json, text/plain; q=0.9, text/html;q=0.8,");
    static inline const QByteArray acceptCharset = QByteArrayLiteral("utf-8, *;q=0.8");
    static inline const QByteArray contentType =
        QByteArrayLiteral("application/x-www-form-urlencoded");

    RestServer() = default;
    explicit RestServer(QString baseUrl) : baseUrl_(std::move(baseUrl)) {}

    QString baseUrl() const { return baseUrl_; }
    void setBaseUrl(QString baseUrl) { baseUrl_ = std::move(baseUrl); }

    QList<QPair<QByteArray, QByteArray>> headers() const;

private:
    QString baseUrl_ = defaultBaseUrl;
};

// One POST request on a server: a resource and a fixed list of parameters. The parameters
// always go out in the order of that list, whatever the order they were set in.
class RestRequest {
public:
    static constexpr int defaultTimeoutMs = 15000;

    RestRequest(const RestServer& server, QString resource, QStringList paramNames);

    // The token request and the contract-document upload.
    static RestRequest login(const RestServer& server);
    static RestRequest upload(const RestServer& server);

    const QString& resource() const { return resource_; }
    const QStringList& paramNames() const { return paramNames_; }
    QUrl url() const;

    // Throws platform::Error for a name the request does not have.
    void setParam(const QString& name, const QString& value);
    QString param(const QString& name) const;

    platform::HttpReply execute(int timeoutMs = defaultTimeoutMs,
                                const platform::HttpProgress& progress = {}) const;

private:
    int indexOf(const QString& name) const;

    const RestServer* server_;
    QString resource_;
    QStringList paramNames_;
    QStringList values_;
};

}  // namespace webservice
