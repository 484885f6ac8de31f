#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <utility>

// Runs a coroutine to its end in a nested event loop and keeps either its
// result or the exception it threw. (QCoro::waitFor alone would never return
// from a coroutine that throws.)
template<typename T>
struct TaskOutcome
{
    std::optional<T> value;
    std::exception_ptr error;

    // A copy of the thrown exception when it is an E.
    template<typename E>
    std::optional<E> errorAs() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E &e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }
};

namespace AwaitTaskDetail {

template<typename T>
QCoro::Task<TaskOutcome<T>> capture(QCoro::Task<T> task)
{
    TaskOutcome<T> outcome;
    try {
        outcome.value.emplace(co_await std::move(task));
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

} // namespace AwaitTaskDetail

template<typename T>
TaskOutcome<T> awaitTask(QCoro::Task<T> task)
{
    return QCoro::waitFor(AwaitTaskDetail::capture(std::move(task)));
}
