#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

// Lets one test executable per area run several Qt Test classes. A test file
// ends with TARNEL_TEST(ClassName); the area's main() creates the application
// object and calls runRegisteredTests().
namespace TestRegistry {

using Factory = std::function<std::unique_ptr<QObject>()>;

bool add(const char *name, Factory factory);

// Runs every registered class (or only those named with -class <Name>) and
// returns the number of failed classes. The other arguments go to QTest.
int runRegisteredTests(int argc, char **argv);

} // namespace TestRegistry

#define TARNEL_TEST(Class)                                                                          \
    static const bool tarnel_registered_##Class =                                                   \
        TestRegistry::add(#Class, [] { return std::unique_ptr<QObject>(new Class); });
