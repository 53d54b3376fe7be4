#pragma once

#include <QStringList>

namespace data {

// The statements that create the program's tables in an empty database.
QStringList schemaStatements();

}  // namespace data
