#pragma once

#include <QString>

namespace platform {

// The system's regional formats (QLocale(): the system's, unless a test sets another default).
// The short date format, as dates are shown to people.
QString shortDateFormat();
// The long time format, without the time zone that some locales add to it.
QString longTimeFormat();

}  // namespace platform
