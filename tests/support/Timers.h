#pragma once

#include <QMetaObject>
#include <QTimer>

namespace vtest {

// Keeps a timer from firing by itself, so that only the test's ticks drive it.
inline void holdTimer(QTimer* timer) {
    timer->setInterval(24 * 60 * 60 * 1000);
}

// One timeout, as the running timer would give it; false (and nothing happens) when it is stopped.
inline bool tick(QTimer* timer) {
    if (!timer->isActive())
        return false;
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    return true;
}

}  // namespace vtest
