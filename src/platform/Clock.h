#pragma once

#include <QDateTime>

namespace platform {

// The one source of "now". Tests fix it; otherwise it is the system clock.
class Clock {
public:
    static QDateTime now();
    static QDate today() { return now().date(); }
    static void setFixed(const QDateTime& moment);
    static void reset();
};

}  // namespace platform
