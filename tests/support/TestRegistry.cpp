#include "support/TestRegistry.h"

#include <QTest>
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

int runAll(int argc, char** argv) {
    // VELUNOR_TEST_ONLY=Class runs one class; further arguments go to Qt Test.
    const QByteArray only = qgetenv("VELUNOR_TEST_ONLY");
    int failed = 0;
    for (const Entry& e : entries()) {
        if (!only.isEmpty() && e.name != only) continue;
        std::unique_ptr<QObject> test(e.factory());
        failed += QTest::qExec(test.get(), argc, argv);
    }
    return failed == 0 ? 0 : 1;
}

}  // namespace vtest
