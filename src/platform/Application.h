#pragma once

#include <QApplication>
#include <exception>
#include <functional>

namespace platform {

// The application object: reports any error that escapes an event handler and goes on.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Shows an escaped error as the default error report does.
    static void reportError(const std::exception& error);
    // An error's text as the default error report shows it (the server's own for our errors).
    static QString errorText(const std::exception& error);
    static void reportUnknownError();
    // Requests the end of the program; takes effect when the event loop runs.
    static void terminate();
    static bool terminated();
    static void resetTerminated();
};

// Runs a handler; an error escaping it reaches the default error report. False after an error.
bool guarded(const std::function<void()>& handler);

// Connects a signal to a handler whose errors reach the default error report.
template <typename Sender, typename Signal, typename Receiver, typename Slot>
QMetaObject::Connection connectGuarded(Sender* sender, Signal signal, Receiver* receiver,
                                       Slot slot) {
    return QObject::connect(sender, signal, receiver,
                            [receiver, slot]() { guarded([&]() { (receiver->*slot)(); }); });
}

}  // namespace platform
