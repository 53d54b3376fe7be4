/*
 * Drives one expected modal window from a test. The constructor snapshots the visible top-level
 * windows and starts a 10 ms poller and a single-shot watchdog. The poller stops at the first new
 * active modal widget that match_ accepts and runs the steps on it. If the watchdog fires before
 * the window has both shown and closed, it fails the test and closes by force the modal windows
 * opened since the snapshot. finish() spins the event loop until that state is reached, a failure
 * is recorded or both timers have stopped.
 */
#include "support/Modal.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QTest>

namespace vtest {

void forceClose(QWidget* window) {
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
        // The base class's done() skips the window's close query.
        dialog->QDialog::done(QDialog::Rejected);
        return;
    }
    // close() can be refused by the window's own close handling; hiding takes it off screen
    // anyway.
    window->close();
    if (window->isVisible())
        window->hide();
}

Modal::Modal(QByteArray typeName, Match match, Steps steps, int timeoutMs)
    : typeName_(std::move(typeName)),
      match_(std::move(match)),
      steps_(std::move(steps)),
      timeoutMs_(timeoutMs) {
    arm();
}

Modal::~Modal() {
    poller_.stop();
    watchdog_.stop();
    // Both timers are stopped first, so finish() does not wait here: it only reports a window that
    // never showed.
    if (!finished_ && !QTest::currentTestFailed())
        finish();
    poller_.stop();
    watchdog_.stop();
}

void Modal::arm() {
    // Windows visible now are never taken for the target and never closed by force.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible())
            alreadyOpen_ << w;
    }
    poller_.setInterval(10);
    QObject::connect(&poller_, &QTimer::timeout, &poller_, [this] { poll(); });
    poller_.start();
    watchdog_.setSingleShot(true);
    QObject::connect(&watchdog_, &QTimer::timeout, &watchdog_, [this] { timeOut(); });
    watchdog_.start(timeoutMs_);
}

void Modal::poll() {
    QWidget* top = QApplication::activeModalWidget();
    if (!top || !top->isVisible() || alreadyOpen_.contains(top))
        return;
    QWidget* window = match_(top);
    if (!window)
        return;  // another window is up; the watchdog deals with it if it stays
    // Stopped before the steps, which may spin the event loop, so poll() cannot pick the same
    // window again.
    poller_.stop();
    run(window);
}

void Modal::run(QWidget* window) {
    seen_ = true;
    window_ = window;
    window->activateWindow();
    QApplication::setActiveWindow(window);
    (void)QTest::qWaitForWindowActive(window, 5000);
    // Only a failure raised by the steps forces the close; a failure that was already there does
    // not.
    const bool failedBefore = QTest::currentTestFailed();
    steps_(window);
    stepsRan_ = true;
    if (QTest::currentTestFailed() && !failedBefore && failure_.isEmpty()) {
        failure_ = "a step inside " + typeName_ + " failed; the window was closed by force";
        closeOpenedSinceArming(window_);
    }
    // Otherwise the steps closed it, or will through the events they queued; the watchdog
    // closes it if they did not.
}

void Modal::timeOut() {
    poller_.stop();
    if (settled())
        return;
    const QByteArray after = QByteArray::number(timeoutMs_) + " ms";
    if (!seen_) {
        QWidget* other = QApplication::activeModalWidget();
        failure_ = typeName_ + " did not show within " + after;
        if (other && !alreadyOpen_.contains(other))
            failure_ += QByteArray(" (") + other->metaObject()->className() + " was up instead)";
    } else {
        failure_ = typeName_ + " was still open " + after + " after it showed; closed by force";
    }
    QTest::qFail(failure_.constData(), __FILE__, __LINE__);
    closeOpenedSinceArming(window_);
}

// With upTo null, as when the window never showed, it closes every modal window opened since
// arming; the guard bounds the loop when a window will not go.
void Modal::closeOpenedSinceArming(QWidget* upTo) {
    // Top first, so that every nested exec() returns.
    for (int guard = 0; guard < 20; ++guard) {
        QWidget* top = QApplication::activeModalWidget();
        if (!top || alreadyOpen_.contains(top))
            break;
        forceClose(top);
        if (top == upTo)
            break;
    }
    if (upTo && upTo->isVisible())
        forceClose(upTo);
}

bool Modal::settled() const {
    // window_ becomes null when the window is deleted, which counts as closed.
    return seen_ && (!window_ || !window_->isVisible());
}

bool Modal::finish() {
    // Set first so that the destructor does not run this again.
    finished_ = true;
    while (!settled() && failure_.isEmpty() && (watchdog_.isActive() || poller_.isActive()))
        QTest::qWait(10);
    poller_.stop();
    watchdog_.stop();
    if (!seen_ && failure_.isEmpty()) {
        failure_ = typeName_ + " did not show";
        QTest::qFail(failure_.constData(), __FILE__, __LINE__);
    }
    return failure_.isEmpty() && seen_;
}

}  // namespace vtest
