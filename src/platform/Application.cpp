/*
 * Wraps Qt's event delivery so that exceptions from handlers become error dialogs, and keeps a
 * process-wide flag for a requested termination.
 */
#include "platform/Application.h"

#include <QTimer>

#include "platform/Dialogs.h"
#include "platform/Errors.h"

namespace platform {

namespace {
bool terminateRequested = false;
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

// Returning false after a caught error marks the event as unhandled and lets the event loop keep
// running.
bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        reportError(e);
    } catch (...) {
        reportUnknownError();
    }
    return false;
}

// Errors of the platform's own Error type show text(); any other exception shows what() read as
// UTF-8.
QString Application::errorText(const std::exception& error) {
    if (const auto* e = dynamic_cast<const Error*>(&error))
        return e->text();
    return QString::fromUtf8(error.what());
}

void Application::reportError(const std::exception& error) {
    Dialogs::error(errorText(error));
}

void Application::reportUnknownError() {
    Dialogs::error(QStringLiteral("Erro desconhecido"));
}

void Application::terminate() {
    // The flag is set at once, so terminated() reports the request even before the queued quit
    // runs.
    terminateRequested = true;
    // The request takes effect when control returns to the event loop.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

bool Application::terminated() {
    return terminateRequested;
}

void Application::resetTerminated() {
    terminateRequested = false;
}

bool guarded(const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        Application::reportError(e);
    } catch (...) {
        Application::reportUnknownError();
    }
    return false;
}

}  // namespace platform
