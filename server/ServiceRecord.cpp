/*
 * Writes the service's entries in the record of operations and looks up user logins, both over the
 * shared connection. record wraps the company, the optional user, the login, the client address
 * and the signing origin into an actor for lgpd::record.
 */
#include "ServiceRecord.h"

#include <QSqlError>
#include <QSqlQuery>

#include "HttpServer.h"
#include "platform/Connection.h"

namespace assinatura {

QString clientAddress(const HttpRequest& request) {
    bool mapped = false;
    const quint32 v4 = request.peer.toIPv4Address(&mapped);
    return mapped ? QHostAddress(v4).toString() : request.peer.toString();
}

void ServiceRecord::record(const HttpRequest& request, int codEmpresa,
                           std::optional<int> codUsuario, const QString& usuario,
                           const lgpd::Operation& operation) {
    const lgpd::Actor actor{codEmpresa, codUsuario, usuario, clientAddress(request),
                            lgpd::OrigemAssinatura};
    lgpd::record(connection_, actor, operation);
}

QString ServiceRecord::loginOf(int codUsuario, int codEmpresa) {
    QString login;
    connection_.run(platform::Connection::Kind::Read, [&](QSqlDatabase db) {
        QSqlQuery query(db);
        query.prepare(
            QStringLiteral("select LOGIN from usuario where COD_USUARIO = ? and COD_EMPRESA = ?"));
        query.addBindValue(codUsuario);
        query.addBindValue(codEmpresa);
        if (!query.exec())
            platform::throwSqlError(query.lastError());
        // No matching row leaves the login empty; a failed query throws instead.
        if (query.next())
            login = query.value(0).toString();
    });
    return login;
}

}  // namespace assinatura
