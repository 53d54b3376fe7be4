#pragma once

#include <QApplication>
#include <QTimer>
#include <functional>

namespace vtest {

// Acts on the next modal window of type W once it shows (a modal exec() blocks the test).
template <typename W>
void whenModal(const std::function<void(W*)>& act, int timeoutMs = 10000) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    auto* waited = new int(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act, waited, timeoutMs] {
        auto* window = qobject_cast<W*>(QApplication::activeModalWidget());
        *waited += 5;
        if (!window && *waited < timeoutMs) return;
        timer->stop();
        timer->deleteLater();
        delete waited;
        if (window) act(window);
    });
    timer->start();
}

}  // namespace vtest
