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
    if (status >= 400)
        return QStringLiteral("o servidor respondeu com o código HTTP %1").arg(status);
    return reply.errorString();
}

}  // namespace

QByteArray formBody(const QList<QPair<QString, QString>>& fields) {
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(name);
        body += '=';
        body += QUrl::toPercentEncoding(value);
    }
    return body;
}

HttpReply postForm(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers,
                   const QList<QPair<QString, QString>>& fields, int timeoutMs) {
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);

    // The manager owns the reply and frees it when this call ends.
    QNetworkReply* reply = manager.post(request, formBody(fields));

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&]() {
        timedOut = true;
        reply->abort();
        loop.quit();
    });
    if (!reply->isFinished()) {
        timer.start(timeoutMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    HttpReply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (timedOut) {
        result.status = 0;
        result.error = QStringLiteral("o servidor %1 não respondeu em %2 segundos")
                           .arg(hostAndPort(url))
                           .arg((timeoutMs + 999) / 1000);
        return result;
    }
    result.body = reply->readAll();
    result.ok = reply->error() == QNetworkReply::NoError;
    if (!result.ok)
        result.error = failureReason(*reply, url, result.status);
    return result;
}

}  // namespace platform
