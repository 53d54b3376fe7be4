#include "platform/RegionalSettings.h"

#include <QLocale>
#include <QRegularExpression>

namespace platform {

QString shortDateFormat() {
    return QLocale().dateFormat(QLocale::ShortFormat);
}

QString longTimeFormat() {
    // "HH:mm:ss t" in many locales: the zone token and the blank before it go.
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b\\s*"));
    return QLocale().timeFormat(QLocale::LongFormat).remove(zone).trimmed();
}

}  // namespace platform
