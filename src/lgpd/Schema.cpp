/*
 * Loads the LGPD schema script from the Qt resource and runs it one statement per write, throwing
 * at the first statement that fails.
 */
#include "lgpd/Schema.h"

#include <QSqlError>
#include <QSqlQuery>

#include "platform/Connection.h"
#include "platform/SqlScript.h"

// Q_INIT_RESOURCE must be called outside any namespace, so this global helper is used.
static void initLgpdResource() {
    Q_INIT_RESOURCE(lgpd);
}

namespace lgpd {

QStringList schemaStatements() {
    initLgpdResource();
    return platform::sqlScript(QStringLiteral(":/lgpd/lgpd.sql"));
}

void createTables(platform::Connection& connection) {
    for (const QString& statement : schemaStatements()) {
        connection.run(platform::Connection::Kind::Write, [&](QSqlDatabase db) {
            QSqlQuery query(db);
            if (!query.exec(statement))
                platform::throwSqlError(query.lastError());
        });
    }
}

}  // namespace lgpd
