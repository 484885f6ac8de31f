#include "TestRegistry.h"

#include <QStandardPaths>
#include <QStringList>
#include <QTest>

#include <map>
#include <string>

namespace TestRegistry {
namespace {

std::map<std::string, Factory> &registry()
{
    static std::map<std::string, Factory> classes;
    return classes;
}

} // namespace

bool add(const char *name, Factory factory)
{
    registry().emplace(name, std::move(factory));
    return true;
}

int runRegisteredTests(int argc, char **argv)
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
    for (const auto &[name, factory] : registry()) {
        if (!only.isEmpty() && only != QString::fromStdString(name))
            continue;
        std::unique_ptr<QObject> test = factory();
        if (QTest::qExec(test.get(), arguments) != 0)
            ++failedClasses;
    }
    return failedClasses;
}

} // namespace TestRegistry
