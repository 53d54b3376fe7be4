#pragma once

#include <QStringList>

namespace platform {
class Connection;
}

namespace lgpd {

// The statements that create the revocation and operation-record tables and their triggers.
QStringList schemaStatements();
// Runs them; every statement is idempotent. Throws when one fails, since no operation may run
// without its record.
void createTables(platform::Connection& connection);

}  // namespace lgpd
