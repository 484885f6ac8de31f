#pragma once

#include <chrono>
#include <memory>

class QThreadPool;

// The end of an owner of worker threads whose work may hang on something
// outside the process (a network folder, a disk that does not answer): the
// work queued and under way is waited for, but no longer than `bound`, so
// that the quit is never held by it. Work still running then is left to end
// by itself, and the pool goes once it has; such work must co-own whatever
// it touches. Returns whether the work had ended within the bound.
bool releaseWorkers(std::shared_ptr<QThreadPool> workers, std::chrono::milliseconds bound);
