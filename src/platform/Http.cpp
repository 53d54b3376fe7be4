/*
 * Builds form-encoded POST bodies and sends them synchronously, spinning a local event loop until
 * the reply finishes or is stopped. Four signal handlers restart one idle timer whenever bytes or
 * headers move, and they stop the exchange on a cancel or an oversized reply; a second timer polls
 * the progress callback. Each stop sets its own flag, aborts the reply and quits the loop. After
 * the loop, those flags are checked in turn to choose the error text.
 */
#include "platform/Http.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace platform {

namespace {

QString hostAndPort(const QUrl& url) {
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    return QStringLiteral("%1:%2").arg(url.host()).arg(url.port(defaultPort));
}

QString failureReason(const QNetworkReply& reply, const QUrl& url, int status) {
    switch (reply.error()) {
        case QNetworkReply::ConnectionRefusedError:
            return QStringLiteral("a conexão com %1 foi recusada").arg(hostAndPort(url));
        case QNetworkReply::HostNotFoundError:
            return QStringLiteral("o servidor %1 não foi encontrado").arg(url.host());
        case QNetworkReply::RemoteHostClosedError:
            return QStringLiteral("o servidor %1 fechou a conexão antes de responder")
                .arg(hostAndPort(url));
        default:
            break;
    }
    // The transport errors above take priority; only then does a status of 400 or more name its
    // code, and anything else uses the toolkit's own error text.
    if (status >= 400)
        return QStringLiteral("o servidor respondeu com o código HTTP %1").arg(status);
    return reply.errorString();
}

}  // namespace

QByteArray formBody(const QList<QPair<QString, QString>>& fields) {
    QByteArray body;
    for (const auto& [name, value] : fields) {
        // Pairs are joined by "&" in order, with name and value percent-encoded:
        // {"x","1+1"},{"y","a b"} gives "x=1%2B1&y=a%20b". No fields give an empty body.
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(name);
        body += '=';
        body += QUrl::toPercentEncoding(value);
    }
    return body;
}

HttpReply postForm(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers,
                   const QList<QPair<QString, QString>>& fields, int timeoutMs,
                   const HttpProgress& progress) {
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // The manual policy hands a redirect back as the reply itself instead of following it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);

    const QByteArray body = formBody(fields);
    // The manager owns the reply and frees it when this call ends.
    QNetworkReply* reply = manager.post(request, body);

    HttpReply result;
    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(timeoutMs);
    bool tooLarge = false;
    qint64 sentBytes = 0;
    const auto stop = [&](bool& why) {
        why = true;
        reply->abort();
        loop.quit();
    };
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&idle, &QTimer::timeout, &loop, [&] { stop(result.timedOut); });
    QObject::connect(reply, &QNetworkReply::uploadProgress, &loop, [&](qint64 sent, qint64 total) {
        idle.start();
        // Only the highest count is kept; it feeds both the cancel poll and requestSentWhole.
        sentBytes = qMax(sentBytes, sent);
        if (progress && total > 0 && !progress(sent, total))
            stop(result.cancelled);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        idle.start();
        if (received > MaxReplyBytes)
            stop(tooLarge);
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        idle.start();
        // A declared Content-Length above 1 MB stops the exchange before the body arrives; the
        // downloadProgress check covers bytes beyond what the header declares.
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > MaxReplyBytes)
            stop(tooLarge);
    });
    // Cancel must not wait for the next byte to go out: ask the caller a few times a second.
    QTimer ask;
    ask.setInterval(100);
    QObject::connect(&ask, &QTimer::timeout, &loop, [&] {
        if (!progress(sentBytes, body.size()))
            stop(result.cancelled);
    });
    // A reply that has already finished needs no loop. Without a callback, user input is held
    // back, so no key or click is handled while waiting.
    if (!reply->isFinished()) {
        idle.start();
        if (progress)
            ask.start();
        loop.exec(progress ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    }

    // An empty body counts as sent whole, since 0 >= 0.
    result.requestSentWhole = sentBytes >= body.size();
    // A time-out, a cancel and an oversized reply are checked in this order, and each returns with
    // status 0 and an empty body.
    if (result.timedOut) {
        // Seconds are rounded up: 15000 ms gives 15, and 1500 ms gives 2.
        result.error =
            QStringLiteral("o servidor %1 parou de responder: nada passou em %2 segundos")
                .arg(hostAndPort(url))
                .arg((timeoutMs + 999) / 1000);
        return result;
    }
    if (result.cancelled) {
        result.error = QStringLiteral("o envio foi cancelado");
        return result;
    }
    if (tooLarge) {
        result.error = QStringLiteral("a resposta do servidor %1 passa de 1 MB e foi recusada")
                           .arg(hostAndPort(url));
        return result;
    }
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.ok = reply->error() == QNetworkReply::NoError;
    if (!result.ok)
        result.error = failureReason(*reply, url, result.status);
    return result;
}

}  // namespace platform
