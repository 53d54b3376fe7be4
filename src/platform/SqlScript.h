#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The statements of an SQL script kept as a resource: separated by a line holding only ";",
// with "--" comment lines left out.
QStringList sqlScript(const QString& path);

}  // namespace platform
