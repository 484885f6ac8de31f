#include "platform/WorkersAtEnd.h"

#include <QThreadPool>

#include <thread>

bool releaseWorkers(std::shared_ptr<QThreadPool> workers, std::chrono::milliseconds bound)
{
    if (workers->waitForDone(int(bound.count())))
        return true;
    // A pool waits for its work when it is destroyed, and must not be
    // destroyed by one of its own threads: a thread of its own waits for the
    // work's end and lets the pool go then (whoever else still holds it,
    // a search awaiting its answer, keeps it a while longer).
    std::thread([workers = std::move(workers)]() mutable {
        workers->waitForDone();
        workers.reset();
    }).detach();
    return false;
}
