#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QUrlQuery>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace assinatura {

struct HttpRequest {
    QByteArray method;
    QByteArray path;  // without the query, still percent-encoded
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QHostAddress peer;
    bool secure = false;

    // Header value by name (case-insensitive); empty when absent.
    QByteArray header(const QByteArray& name) const;
    QString cookie(const QString& name) const;
    QString queryValue(const QString& name) const;
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType = "text/html; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    static HttpResponse json(int status, const QByteArray& json);
    static HttpResponse html(int status, const QString& html);
    static HttpResponse redirect(const QByteArray& location);
};

// A deliberately small HTTP/1.1 server: one request per connection, the body limit checked
// against Content-Length before any of the body is read, one access-log line per answer.
class HttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    // The largest body a path accepts.
    using BodyLimit = std::function<qint64(const QByteArray& method, const QByteArray& path)>;
    // The answer to a request refused before it reached the handler (status, reason).
    using Refusal = std::function<HttpResponse(const QByteArray& path, int status, const QString&)>;
    using LogSink = std::function<void(const QString& line)>;

    HttpServer(Handler handler, BodyLimit limit, Refusal refusal, LogSink log,
               QObject* parent = nullptr);
    ~HttpServer() override;

    // False with the reason when the address cannot be taken.
    bool listen(const QHostAddress& address, quint16 port, QString* error,
                bool* needsPrivilege = nullptr);
    bool listenTls(const QHostAddress& address, quint16 port, const QSslConfiguration& tls,
                   QString* error, bool* needsPrivilege = nullptr);
    quint16 port() const;
    quint16 tlsPort() const;

    static constexpr qsizetype maxHeadBytes = 16 * 1024;
    static constexpr int idleTimeoutMs = 30000;

private:
    struct Connection;
    void adopt(QTcpSocket* socket, bool secure);
    void readFrom(Connection& connection);
    void respond(Connection& connection, const HttpResponse& response, const QByteArray& method,
                 const QByteArray& path);
    bool parseHead(Connection& connection);

    Handler handler_;
    BodyLimit limit_;
    Refusal refusal_;
    LogSink log_;
    QTcpServer* plain_ = nullptr;
    QTcpServer* tls_ = nullptr;
    QHash<QTcpSocket*, std::shared_ptr<Connection>> connections_;
};

QByteArray reasonPhrase(int status);

}  // namespace assinatura
