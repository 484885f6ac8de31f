#include "TestRegistry.h"

#include <QStandardPaths>
#include <QStringList>
#include <QTest>

#include <map>
#include <string>

namespace TestRegistry {
namespace {

struct Entry
{
    Factory factory;
    std::string group;
};

std::map<std::string, Entry> &registry()
{
    static std::map<std::string, Entry> classes;
    return classes;
}

} // namespace

bool add(const char *name, Factory factory, const char *group)
{
    registry().emplace(name, Entry{std::move(factory), group});
    return true;
}

int runRegisteredTests(int argc, char **argv, const char *group)
{
    QStringList arguments;
    QString only;
    for (int i = 0; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QLatin1String("-class") && i + 1 < argc) {
            only = QString::fromLocal8Bit(argv[++i]);
            continue;
        }
        arguments << argument;
    }

    int failedClasses = 0;
    int ranClasses = 0;
    for (const auto &[name, entry] : registry()) {
        if (entry.group != group || (!only.isEmpty() && only != QString::fromStdString(name)))
            continue;
        ++ranClasses;
        std::unique_ptr<QObject> test = entry.factory();
        if (QTest::qExec(test.get(), arguments) != 0)
            ++failedClasses;
    }
    // A CTest entry naming a class that is not there (renamed, or in
    // another group) must not pass by running nothing.
    if (!only.isEmpty() && ranClasses == 0) {
        qCritical("no test class %s in the group \"%s\"", qPrintable(only), group);
        return 1;
    }
    return failedClasses;
}

} // namespace TestRegistry
