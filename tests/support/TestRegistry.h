#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

// Lets one test executable per area hold several Qt Test classes. A test
// file ends with TARNEL_TEST(ClassName) at the start of a line (CMake reads
// these lines to give each class a CTest entry of its own); the area's
// main() creates the application object and calls runRegisteredTests().
namespace TestRegistry {

using Factory = std::function<std::unique_ptr<QObject>()>;

// `group` sets a class apart for a run of its own (another CTest entry of
// the same executable, in another environment); the default group is "".
bool add(const char *name, Factory factory, const char *group = "");

// Runs every registered class of `group` (or only the one named with
// -class <Name>, failing when the group has none of that name) and returns
// the number of failed classes. The other arguments go to QTest.
int runRegisteredTests(int argc, char **argv, const char *group = "");

} // namespace TestRegistry

#define TARNEL_TEST(Class)                                                                          \
    static const bool tarnel_registered_##Class =                                                   \
        TestRegistry::add(#Class, [] { return std::unique_ptr<QObject>(new Class); });

#define TARNEL_TEST_IN_GROUP(Class, group)                                                          \
    static const bool tarnel_registered_##Class =                                                   \
        TestRegistry::add(#Class, [] { return std::unique_ptr<QObject>(new Class); }, group);
