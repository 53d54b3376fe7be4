/*
 * A loopback HTTP server for tests: it records each request it receives and answers it from a
 * table keyed by path. accept() hooks every new socket to readFrom(). readFrom() adds the socket's
 * bytes to its buffer in pending_ and hands them to parseRequest(). Once a full head and body are
 * there, the request is appended to requests_ and, unless the mode is Silent, answer() writes one
 * reply and closes the connection. A socket's buffer is dropped when it disconnects.
 */
#include "support/WebserviceServer.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QUrl>

namespace vtest {

namespace {

// '+' becomes a blank before percent-decoding, so an encoded plus survives: "a+b%2Bc" decodes to
// "a b+c".
QString formDecode(QByteArray text) {
    text.replace('+', ' ');
    return QUrl::fromPercentEncoding(text);
}

// Statuses not listed get the generic phrase "Status" in the status line.
QByteArray reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// Splits "head\r\n\r\nbody" once the head and the whole body have arrived.
bool parseRequest(const QByteArray& data, RecordedRequest& request, qsizetype& consumed) {
    // Until the blank line that ends the head has arrived this returns false and leaves consumed
    // alone, so readFrom keeps the bytes and waits for more.
    const qsizetype headEnd = data.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    // The head is split on '\n' only; the '\r' left at each line's end is cut below, and on the
    // request line by trimmed().
    const QList<QByteArray> lines = data.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() < 2)
        return false;
    request.method = requestLine.at(0);
    request.path = requestLine.at(1);
    request.headers.clear();
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).chopped(lines.at(i).endsWith('\r') ? 1 : 0);
        const qsizetype colon = line.indexOf(':');
        // Header lines without a colon are skipped.
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        // A missing Content-Length means an empty body, and so does a value toLongLong cannot
        // read, since it gives 0. With several such headers the last one counts.
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
    }
    const qsizetype bodyStart = headEnd + 4;
    // Example: the head ends at offset 40, so the body starts at 44; with Content-Length 10 the
    // request needs 54 bytes, and at 50 bytes this still returns false.
    if (data.size() < bodyStart + contentLength)
        return false;
    request.body = data.mid(bodyStart, contentLength);
    // Bytes past consumed are left in the socket's buffer by readFrom.
    consumed = bodyStart + contentLength;
    return true;
}

}  // namespace

QByteArray RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        // The first header with a matching name wins, so a repeated header only yields its first
        // value.
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QByteArray();
}

QList<QPair<QString, QString>> RecordedRequest::formFields() const {
    QList<QPair<QString, QString>> fields;
    // An empty body gives no fields rather than the single empty field split() would make.
    if (body.isEmpty())
        return fields;
    // The body is split on '&' before decoding, so "%26" inside a value does not cut it in two; a
    // piece without '=' becomes a name with an empty value.
    for (const QByteArray& pair : body.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        if (equals < 0) {
            fields.append({formDecode(pair), QString()});
        } else {
            fields.append({formDecode(pair.left(equals)), formDecode(pair.mid(equals + 1))});
        }
    }
    return fields;
}

QStringList RecordedRequest::formNames() const {
    QStringList names;
    for (const auto& field : formFields())
        names << field.first;
    return names;
}

QString RecordedRequest::formValue(const QString& name) const {
    for (const auto& [key, value] : formFields()) {
        if (key == name)
            return value;
    }
    return QString();
}

WebserviceServer::WebserviceServer(quint16 port, QObject* parent)
    : QObject(parent), wantedPort_(port) {
    // These default replies make login and upload succeed without setup; setReply() on the same
    // path replaces them, because insert overwrites.
    setReply("/LGPD/login", {200, "application/json", R"({"token":"abc"})"});
    setReply("/LGPD/contrato/pdf",
             {200, "application/json", R"({"mensagem":"Contrato recebido com sucesso"})"});
    connect(&server_, &QTcpServer::newConnection, this, &WebserviceServer::accept);
}

bool WebserviceServer::listen() {
    return server_.listen(QHostAddress::LocalHost, wantedPort_);
}

QString WebserviceServer::baseUrl() const {
    // This uses the port actually bound, so it is only meaningful after listen(); before that it
    // is 0.
    return QStringLiteral("http://127.0.0.1:%1/LGPD").arg(port());
}

void WebserviceServer::setReply(const QByteArray& path, const Reply& reply) {
    replies_.insert(path, reply);
}

QByteArray WebserviceServer::htmlErrorPage() {
    return "<!DOCTYPE html><html><head><title>500 Internal Server Error</title></head>"
           "<body><h1>Internal Server Error</h1><p>The server encountered an error.</p>"
           "</body></html>";
}

void WebserviceServer::accept() {
    // The loop drains every pending connection from one signal. Sockets become children of the
    // server, so any still open are destroyed with it.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
            pending_.remove(socket);
            socket->deleteLater();
        });
    }
}

void WebserviceServer::readFrom(QTcpSocket* socket) {
    // operator[] creates the empty buffer when a socket first sends data.
    QByteArray& data = pending_[socket];
    data += socket->readAll();
    RecordedRequest request;
    qsizetype consumed = 0;
    if (!parseRequest(data, request, consumed))
        return;
    data.remove(0, consumed);
    requests_.append(request);
    // In Silent mode the request is still recorded, but the socket stays open with no answer until
    // the client gives up.
    if (mode_ != Mode::Silent)
        answer(socket, request);
}

void WebserviceServer::answer(QTcpSocket* socket, const RecordedRequest& request) {
    // Paths with no configured reply get this 404, and HtmlError mode overrides even configured
    // paths with a 500 page.
    Reply reply{404, "text/html", "<html><body><h1>Not Found</h1></body></html>"};
    if (mode_ == Mode::HtmlError) {
        reply = {500, "text/html", htmlErrorPage()};
    } else if (replies_.contains(request.path)) {
        reply = replies_.value(request.path);
    }
    QByteArray response =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    response += "Content-Type: " + reply.contentType + "\r\n";
    response += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    // "Connection: close" together with disconnectFromHost() limits each connection to one
    // exchange.
    response += "Connection: close\r\n\r\n";
    response += reply.body;
    socket->write(response);
    socket->disconnectFromHost();
}

}  // namespace vtest
