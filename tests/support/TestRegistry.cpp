#include "support/TestRegistry.h"

#include "data/U_Dm_Dados.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"

#include <QDir>
#include <QTest>
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

namespace vtest {

namespace {
struct Entry {
    QByteArray name;
    Factory factory;
};
std::vector<Entry>& entries() {
    static std::vector<Entry> list;
    return list;
}
}  // namespace

int registerTest(const char* name, Factory factory) {
    entries().push_back({name, std::move(factory)});
    return static_cast<int>(entries().size());
}

namespace {
// What one class may have left behind, even after a failure, is not handed to the next one.
void resetSharedState(const QString& startFolder) {
    Sessao = TSessao();
    platform::Clock::reset();
    platform::Dialogs::setRecorder(nullptr);
    platform::Shell::setRecorder(nullptr);
    platform::Application::resetTerminated();
    QDir::setCurrent(startFolder);
}
}  // namespace

int runAll(int argc, char** argv) {
    const QString startFolder = QDir::currentPath();
    // VELUNOR_TEST_ONLY=Class runs one class; further arguments go to Qt Test.
    const QByteArray only = qgetenv("VELUNOR_TEST_ONLY");
    int failed = 0;
    for (const Entry& e : entries()) {
        if (!only.isEmpty() && e.name != only)
            continue;
        resetSharedState(startFolder);
        // An exception would otherwise end the executable and every later class with it.
        try {
            std::unique_ptr<QObject> test(e.factory());
            failed += QTest::qExec(test.get(), argc, argv);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "FAIL!  : %s: unhandled exception: %s\n", e.name.constData(),
                         error.what());
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}

}  // namespace vtest
