#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace platform {

struct HttpReply {
    bool ok = false;  // a reply arrived and its status is not an error
    int status = 0;   // the HTTP status, 0 when no reply arrived
    QByteArray body;
    QString error;  // why it failed, in words for the user; empty when ok
};

// Encodes the fields as one application/x-www-form-urlencoded body, in the given order.
// Every reserved character is percent-encoded, "+" included, so Base64 text survives.
QByteArray formBody(const QList<QPair<QString, QString>>& fields);

// Sends a form-encoded POST and waits for the reply without accepting user input meanwhile.
// The time-out aborts the exchange so a dead host cannot hold the window forever.
// Redirects are not followed.
HttpReply postForm(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers,
                   const QList<QPair<QString, QString>>& fields, int timeoutMs = 15000);

}  // namespace platform
