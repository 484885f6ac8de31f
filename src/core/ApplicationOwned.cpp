#include "core/ApplicationOwned.h"

#include <QCoreApplication>
#include <QMutex>

#include <vector>

namespace {

QBasicMutex registryMutex;
std::vector<void (*)()> destroyers;
bool routineAdded = false;

// Called once from the application object's destructor (Qt's post routines
// run at its start). Instances made while others are destroyed are adopted
// for the next round, and so live to the end of the process.
void destroyAll()
{
    std::vector<void (*)()> round;
    {
        const QMutexLocker lock(&registryMutex);
        round.swap(destroyers);
        routineAdded = false;
    }
    for (auto it = round.rbegin(); it != round.rend(); ++it)
        (*it)();
}

} // namespace

void ApplicationOwned::adopt(void (*destroy)())
{
    const QMutexLocker lock(&registryMutex);
    destroyers.push_back(destroy);
    if (!routineAdded) {
        routineAdded = true;
        qAddPostRoutine(&destroyAll);
    }
}
