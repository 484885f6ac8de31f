#pragma once

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <type_traits>

// Runs `work` on a thread of `workers`; co_await the future to have the
// result on the awaiting coroutine's own thread. The notes, mail, contacts
// and write-to-app tools read and write files there, never on the main
// thread; the pool's owner waits for it before it goes.
//
// Keep the future in a named variable and await that: GCC 12 destroys a
// lambda (or another temporary with a destructor) that is part of a
// co_await expression twice.
template<typename Work>
QFuture<std::invoke_result_t<Work>> onWorker(QThreadPool &workers, Work work)
{
    using Result = std::invoke_result_t<Work>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    workers.start([promise, work = std::move(work)]() mutable {
        promise->start();
        promise->addResult(work());
        promise->finish();
    });
    return future;
}
