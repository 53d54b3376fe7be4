#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

namespace vtest {

// One request exactly as it arrived.
struct RecordedRequest {
    QByteArray method;
    QByteArray path;  // with its query, as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The value of a header (name case-insensitive); empty when absent.
    QByteArray header(const QByteArray& name) const;
    // The body read by a standard form decoder ("+" is a blank, %XX a byte, UTF-8).
    QList<QPair<QString, QString>> formFields() const;
    QStringList formNames() const;
    QString formValue(const QString& name) const;
};

// Plays the signature webservice on 127.0.0.1, on a free port: records every request and answers
// each path with a configurable reply. Talks raw HTTP/1.1 over TCP so the recorded request is the
// one the client really sent.
class WebserviceServer : public QObject {
    Q_OBJECT
public:
    struct Reply {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
    };
    enum class Mode {
        Normal,     // each path gets its configured reply
        HtmlError,  // every request gets a 500 HTML error page
        Silent,     // requests are read but never answered
    };

    // Port 0 (the default) lets the system pick a free port; point the client at baseUrl().
    explicit WebserviceServer(quint16 port = 0, QObject* parent = nullptr);

    bool listen();
    quint16 port() const { return server_.serverPort(); }
    // "http://127.0.0.1:<port>/LGPD"
    QString baseUrl() const;

    // Path as requested, e.g. "/LGPD/login".
    void setReply(const QByteArray& path, const Reply& reply);
    void setMode(Mode mode) { mode_ = mode; }

    const QList<RecordedRequest>& requests() const { return requests_; }
    const RecordedRequest& lastRequest() const { return requests_.last(); }
    void clearRequests() { requests_.clear(); }

    static QByteArray htmlErrorPage();

private:
    void accept();
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const RecordedRequest& request);

    QTcpServer server_;
    quint16 wantedPort_;
    Mode mode_ = Mode::Normal;
    QHash<QByteArray, Reply> replies_;
    QHash<QTcpSocket*, QByteArray> pending_;
    QList<RecordedRequest> requests_;
};

}  // namespace vtest
