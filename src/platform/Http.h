#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>

namespace platform {

struct HttpReply {
    bool ok = false;  // a reply arrived and its status is not an error
    int status = 0;   // the HTTP status, 0 when no reply arrived
    QByteArray body;
    QString error;                  // why it failed, in words for the user; empty when ok
    bool timedOut = false;          // nothing moved either way for the whole time-out
    bool cancelled = false;         // the progress callback asked to stop
    bool requestSentWhole = false;  // every byte of the request body went out
};

// Told how much of the request body has gone out; returning false cancels the exchange.
using HttpProgress = std::function<bool(qint64 sent, qint64 total)>;

// Longest reply body accepted; a longer one is refused, never kept.
inline constexpr qint64 MaxReplyBytes = 1024 * 1024;

// Encodes the fields as one application/x-www-form-urlencoded body, in the given order.
// Every reserved character is percent-encoded, "+" included, so Base64 text survives.
QByteArray formBody(const QList<QPair<QString, QString>>& fields);

// Sends a form-encoded POST and waits for the reply without accepting user input meanwhile
// (with a progress callback, the caller's modal progress window takes input). The time-out
// counts from the last byte moved either way, so a slow upload goes on while a silent host
// is given up. Redirects are not followed.
HttpReply postForm(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers,
                   const QList<QPair<QString, QString>>& fields, int timeoutMs = 15000,
                   const HttpProgress& progress = {});

}  // namespace platform
