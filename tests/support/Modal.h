#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace vtest {

// Drives the next modal window of one type while the code under test sits in its exec().
//
//   vtest::Modal login = vtest::onModal<TFrmSenha>([](TFrmSenha* w) { ...QCOMPARE...; });
//   main.show();                             // opens the window modally
//   QVERIFY2(login.finish(), login.failure());
//
// The steps run once the window is up and active. Whatever happens the window is closed: by the
// steps themselves, or by force when a step failed, when it stays open after its steps, or when
// the time-out passes (then any window opened above it is closed too). A window that never came
// is a failure too. The driver owns its timers, so nothing of it outlives the test.
class Modal {
public:
    static constexpr int defaultTimeoutMs = 30000;
    using Match = std::function<QWidget*(QWidget*)>;
    using Steps = std::function<void(QWidget*)>;

    Modal(QByteArray typeName, Match match, Steps steps, int timeoutMs);
    Modal(const Modal&) = delete;
    Modal& operator=(const Modal&) = delete;
    // Reports a window that never came, unless finish() already did or the test failed.
    ~Modal();

    // Waits (up to the time-out) until the window came and was closed; false with failure()
    // set otherwise. A failing step has already failed the test with its own message.
    bool finish();
    const char* failure() const { return failure_.constData(); }
    bool stepsRan() const { return stepsRan_; }

private:
    void arm();
    void poll();
    void run(QWidget* window);
    void timeOut();
    void closeOpenedSinceArming(QWidget* upTo);
    bool settled() const;

    QByteArray typeName_;
    Match match_;
    Steps steps_;
    int timeoutMs_;
    QTimer poller_;
    QTimer watchdog_;
    QList<QPointer<QWidget>> alreadyOpen_;
    QPointer<QWidget> window_;
    bool seen_ = false;
    bool stepsRan_ = false;
    bool finished_ = false;
    QByteArray failure_;
};

// Closes a window the way no close query can refuse, ending its exec().
void forceClose(QWidget* window);

template <typename W>
Modal onModal(std::function<void(W*)> steps, int timeoutMs = Modal::defaultTimeoutMs) {
    return Modal(
        W::staticMetaObject.className(), [](QWidget* w) -> QWidget* { return qobject_cast<W*>(w); },
        [steps = std::move(steps)](QWidget* w) { steps(static_cast<W*>(w)); }, timeoutMs);
}

}  // namespace vtest
