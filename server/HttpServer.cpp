/*
 * Serves one HTTP/1.1 request per plain or TLS connection. The listeners hand accepted sockets to
 * adopt, which keeps each connection's state in connections_, keyed by socket, and arms an idle
 * timer. readFrom gathers bytes, parses the head once through parseHead, checks Transfer-Encoding,
 * Content-Length and the body limit, and calls the handler once the whole body has arrived.
 * respond writes the status line, fixed headers and body, logs one line and closes; from then on,
 * c.answered makes any further input be discarded. Requests refused before the handler get the
 * response built by the refusal_ callback.
 */
#include "HttpServer.h"

#include <QDateTime>
#include <QNetworkCookie>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace assinatura {

// Statuses not listed still send their own number, just with the generic phrase "Status".
QByteArray reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 303:
            return "See Other";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 411:
            return "Length Required";
        case 413:
            return "Payload Too Large";
        case 415:
            return "Unsupported Media Type";
        case 423:
            return "Locked";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// The name is compared case-insensitively and the first matching header wins; the value comes back
// untrimmed beyond what parseHead already trimmed.
QByteArray HttpRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return QByteArray();
}

// Every Cookie header is scanned, each split on ';'; the first pair whose name matches exactly,
// case included, wins. Parts with no '=' or an empty name are skipped, and the value is neither
// unquoted nor percent-decoded.
QString HttpRequest::cookie(const QString& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare("Cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray& part : value.split(';')) {
            const QByteArray pair = part.trimmed();
            const qsizetype equals = pair.indexOf('=');
            if (equals > 0 && QString::fromLatin1(pair.left(equals)) == name)
                return QString::fromLatin1(pair.mid(equals + 1));
        }
    }
    return QString();
}

QString HttpRequest::queryValue(const QString& name) const {
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

HttpResponse HttpResponse::json(int status, const QByteArray& json) {
    return HttpResponse{status, "application/json; charset=utf-8", json, {}};
}

HttpResponse HttpResponse::html(int status, const QString& html) {
    return HttpResponse{status, "text/html; charset=utf-8", html.toUtf8(), {}};
}

// A 303 makes the browser follow a form POST with a GET to location; the body is empty.
HttpResponse HttpResponse::redirect(const QByteArray& location) {
    HttpResponse response{303, "text/plain; charset=utf-8", QByteArray(), {}};
    response.headers.append({"Location", location});
    return response;
}

// The buffer holds bytes not yet consumed: the head until parseHead removes it, then the body.
// bodyLength comes from Content-Length, answered is set by respond, and started times the request
// for the access log.
struct HttpServer::Connection {
    QTcpSocket* socket = nullptr;
    bool secure = false;
    QByteArray buffer;
    bool headDone = false;
    bool answered = false;
    qint64 bodyLength = 0;
    HttpRequest request;
    QElapsedTimer started;
};

HttpServer::HttpServer(Handler handler, BodyLimit limit, Refusal refusal, LogSink log,
                       QObject* parent)
    : QObject(parent),
      handler_(std::move(handler)),
      limit_(std::move(limit)),
      refusal_(std::move(refusal)),
      log_(std::move(log)) {}

HttpServer::~HttpServer() = default;

namespace {
// needsPrivilege is true only when the failure is a socket access error; any other failure leaves
// it false.
bool bindServer(QTcpServer* server, const QHostAddress& address, quint16 port, QString* error,
                bool* needsPrivilege) {
    if (server->listen(address, port))
        return true;
    if (error)
        *error = server->errorString();
    if (needsPrivilege)
        *needsPrivilege = server->serverError() == QAbstractSocket::SocketAccessError;
    return false;
}
}  // namespace

bool HttpServer::listen(const QHostAddress& address, quint16 port, QString* error,
                        bool* needsPrivilege) {
    plain_ = new QTcpServer(this);
    // One signal may stand for several queued sockets, so the loop drains the queue until
    // nextPendingConnection returns null.
    connect(plain_, &QTcpServer::newConnection, this, [this]() {
        while (QTcpSocket* socket = plain_->nextPendingConnection())
            adopt(socket, false);
    });
    return bindServer(plain_, address, port, error, needsPrivilege);
}

bool HttpServer::listenTls(const QHostAddress& address, quint16 port, const QSslConfiguration& tls,
                           QString* error, bool* needsPrivilege) {
    auto* server = new QSslServer(this);
    server->setSslConfiguration(tls);
    tls_ = server;
    connect(server, &QSslServer::pendingConnectionAvailable, this, [this]() {
        while (QTcpSocket* socket = tls_->nextPendingConnection())
            adopt(socket, true);
    });
    return bindServer(server, address, port, error, needsPrivilege);
}

// Zero when listen was never called; the TLS port is reported separately by tlsPort.
quint16 HttpServer::port() const {
    return plain_ ? plain_->serverPort() : 0;
}
quint16 HttpServer::tlsPort() const {
    return tls_ ? tls_->serverPort() : 0;
}

void HttpServer::adopt(QTcpSocket* socket, bool secure) {
    auto connection = std::make_shared<Connection>();
    connection->socket = socket;
    connection->secure = secure;
    connection->started.start();
    connections_.insert(socket, connection);
    // An idle limit, not a total one: a slow but steady upload is not cut off.
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    // abort drops the connection at once, discarding unsent data, and the socket's disconnected
    // handler then removes the entry.
    connect(idle, &QTimer::timeout, socket, [socket]() { socket->abort(); });
    idle->start(idleTimeoutMs);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, idle]() {
        idle->start(idleTimeoutMs);
        // A copy keeps the connection alive if the socket closes while it is answered.
        if (auto it = connections_.find(socket); it != connections_.end()) {
            const std::shared_ptr<Connection> connection = *it;
            readFrom(*connection);
        }
    });
    // Removing the entry here is why readyRead holds its own shared_ptr copy. deleteLater defers
    // deletion until control returns to the event loop, and the idle timer, a child of the socket,
    // is deleted with it.
    connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
        connections_.remove(socket);
        socket->deleteLater();
    });
    // Bytes that arrived before the readyRead connection was made would otherwise wait for the
    // next signal.
    if (socket->bytesAvailable() > 0)
        readFrom(*connection);
}

// Called only once the buffer holds "\r\n\r\n". Lines are split on '\n' and trimmed, which also
// drops each CR. For "GET /LGPD/assinar?x=1 HTTP/1.1" the method is GET, the path "/LGPD/assinar"
// and the query "x=1". Any later line without a colon after its first byte refuses the whole
// request; repeated headers are kept in order.
bool HttpServer::parseHead(Connection& c) {
    const qsizetype headEnd = c.buffer.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = c.buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1."))
        return false;
    c.request.method = requestLine.at(0);
    const QByteArray target = requestLine.at(1);
    const qsizetype question = target.indexOf('?');
    c.request.path = question < 0 ? target : target.left(question);
    if (question >= 0)
        c.request.query.setQuery(QString::fromUtf8(target.mid(question + 1)));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return false;
        c.request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    c.request.peer = c.socket->peerAddress();
    c.request.secure = c.secure;
    // Removes the head and the four-byte blank line, leaving only body bytes already received.
    c.buffer.remove(0, headEnd + 4);
    c.headDone = true;
    return true;
}

void HttpServer::readFrom(Connection& c) {
    // Input after the answer is read and thrown away, so it does not pile up while the socket
    // closes.
    if (c.answered) {
        c.socket->readAll();
        return;
    }
    c.buffer += c.socket->readAll();
    if (!c.headDone) {
        const qsizetype headEnd = c.buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            // Without the terminator yet, the request waits for more bytes, unless more than
            // maxHeadBytes (16 KiB) are already buffered. Method and path are unknown here, so "?"
            // is logged.
            if (c.buffer.size() > maxHeadBytes)
                respond(c,
                        refusal_("", 431, QStringLiteral("Cabeçalho da requisição grande demais.")),
                        "?", "?");
            return;
        }
        // The terminator arrived, but past the limit, as when a large head comes in a single read.
        if (headEnd > maxHeadBytes) {
            respond(c, refusal_("", 431, QStringLiteral("Cabeçalho da requisição grande demais.")),
                    "?", "?");
            return;
        }
        if (!parseHead(c)) {
            respond(c, refusal_("", 400, QStringLiteral("Requisição HTTP malformada.")), "?", "?");
            return;
        }
        const HttpRequest& r = c.request;
        // A body sent with any Transfer-Encoding is refused with 411, so the body length always
        // comes from Content-Length.
        if (!r.header("Transfer-Encoding").isEmpty()) {
            respond(c, refusal_(r.path, 411, QStringLiteral("Envie o corpo com Content-Length.")),
                    r.method, r.path);
            return;
        }
        bool ok = true;
        const QByteArray length = r.header("Content-Length");
        // A missing Content-Length means an empty body; "12abc" or "-1" gives 400.
        c.bodyLength = length.isEmpty() ? 0 : length.toLongLong(&ok);
        if (!ok || c.bodyLength < 0) {
            respond(c, refusal_(r.path, 400, QStringLiteral("Content-Length inválido.")), r.method,
                    r.path);
            return;
        }
        // Refused here, before a single byte of an oversized body is kept.
        if (c.bodyLength > limit_(r.method, r.path)) {
            respond(c,
                    refusal_(r.path, 413, QStringLiteral("O corpo da requisição é grande demais.")),
                    r.method, r.path);
            return;
        }
        c.buffer.reserve(c.bodyLength);
    }
    // Waits until the whole body is buffered; bytes beyond bodyLength are dropped by the clear
    // below.
    if (c.buffer.size() < c.bodyLength)
        return;
    c.request.body = c.buffer.left(c.bodyLength);
    c.buffer.clear();
    HttpResponse response;
    // An exception derived from std::exception becomes a logged 500, so the client still gets an
    // answer; other exception types are not caught here.
    try {
        response = handler_(c.request);
    } catch (const std::exception& error) {
        log_(QStringLiteral("erro interno: %1").arg(QString::fromUtf8(error.what())));
        response = refusal_(c.request.path, 500,
                            QStringLiteral("Erro interno do serviço. Tente novamente mais tarde."));
    }
    respond(c, response, c.request.method, c.request.path);
}

void HttpServer::respond(Connection& c, const HttpResponse& response, const QByteArray& method,
                         const QByteArray& path) {
    // Set before writing, so any bytes still arriving are discarded by readFrom.
    c.answered = true;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                     reasonPhrase(response.status) + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    // Every response forbids caching and MIME sniffing, sends no referrer and announces the close
    // that follows.
    out += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n";
    out += "Referrer-Policy: no-referrer\r\nConnection: close\r\n";
    // The pages run only their own inline code and may not be framed by another site.
    if (response.contentType.startsWith("text/html"))
        out +=
            "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; "
            "script-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'\r\n"
            "X-Frame-Options: DENY\r\n";
    for (const auto& [name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    out += "\r\n";
    // A HEAD answer keeps the Content-Length of the body it would have carried but sends no body.
    if (method != "HEAD")
        out += response.body;
    c.socket->write(out);
    // One line per answer: UTC time with milliseconds, peer address, method, path cut to 300
    // characters, status, body size, and milliseconds since adopt.
    log_(QStringLiteral("%1 %2 %3 %4 %5 %6 %7ms")
             .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs),
                  c.socket->peerAddress().toString(), QString::fromLatin1(method),
                  QString::fromLatin1(path).left(300), QString::number(response.status),
                  QString::number(response.body.size()), QString::number(c.started.elapsed())));
    // disconnectFromHost closes only after the written bytes have been sent, unlike the abort used
    // by the idle timer.
    c.socket->disconnectFromHost();
}

}  // namespace assinatura
