#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Runs calendar work that reads and writes files on a worker thread of the
// calendars' own pool and hands its result, or what it threw, back to the
// awaiting coroutine on the caller's thread, so the main thread never waits
// on the disk. The pool's owner waits for it before the calendars go.
namespace CalendarWorker {

template<typename T>
struct Outcome
{
    std::optional<T> value;
    std::exception_ptr error;
};

template<typename T>
QCoro::Task<T> awaitOutcome(QFuture<Outcome<T>> future)
{
    Outcome<T> outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

// Not a coroutine itself: the work is handed to the pool before anything
// is awaited, and only the future crosses into the awaiting coroutine.
template<typename Work>
auto run(QThreadPool &workers, Work work) -> QCoro::Task<std::invoke_result_t<Work>>
{
    using T = std::invoke_result_t<Work>;
    auto promise = std::make_shared<QPromise<Outcome<T>>>();
    QFuture<Outcome<T>> future = promise->future();
    promise->start();
    workers.start([promise, work = std::move(work)]() mutable {
        Outcome<T> outcome;
        try {
            outcome.value.emplace(work());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        promise->addResult(std::move(outcome));
        promise->finish();
    });
    return awaitOutcome<T>(std::move(future));
}

} // namespace CalendarWorker
