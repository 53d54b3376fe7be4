#pragma once

#include <QObject>
#include <functional>

namespace vtest {

using Factory = std::function<QObject*()>;

// Test classes register themselves; one executable runs all classes of its folder.
int registerTest(const char* name, Factory factory);
int runAll(int argc, char** argv);

}  // namespace vtest

#define VELUNOR_TEST(Class)                            \
    static const int velunorTestRegistration_##Class = \
        vtest::registerTest(#Class, []() -> QObject* { return new Class; });
