/*
 * Returns the program's create statements from the embedded schema script, followed by the lgpd
 * module's own statements.
 */
#include "data/Schema.h"

#include "lgpd/Schema.h"
#include "platform/SqlScript.h"

static void initSchemaResource() {
    Q_INIT_RESOURCE(schema);
}

namespace data {

QStringList schemaStatements() {
    initSchemaResource();
    return platform::sqlScript(QStringLiteral(":/data/schema.sql")) + lgpd::schemaStatements();
}

}  // namespace data
