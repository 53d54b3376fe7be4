/*
 * Reads a UTF-8 SQL script and splits it into statements; a file that cannot be opened throws
 * FileError.
 */
#include "platform/SqlScript.h"

#include <QFile>
#include <QRegularExpression>

#include "platform/Errors.h"

namespace platform {

QStringList sqlScript(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("The database schema is missing from the program"));
    QStringList statements;
    // Only a ";" alone on its line, trailing blanks allowed, splits: lines "a", ";", "b" give two
    // statements, while a ";" ending a line of SQL stays in its statement.
    static const QRegularExpression separator(QStringLiteral("\\n;\\s*\\n|\\n;\\s*$"));
    for (QString part : QString::fromUtf8(file.readAll()).split(separator)) {
        QStringList lines;
        for (const QString& line : part.split(QLatin1Char('\n')))
            if (!line.trimmed().startsWith(QStringLiteral("--")))
                lines << line;
        const QString statement = lines.join(QLatin1Char('\n')).trimmed();
        if (!statement.isEmpty())
            statements << statement;
    }
    return statements;
}

}  // namespace platform
