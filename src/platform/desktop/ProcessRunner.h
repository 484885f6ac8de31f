#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

// How one run of a program ended.
struct ProcessResult
{
    enum class Outcome {
        Finished, // it ran and exited (normally or on a signal of its own)
        FailedToStart, // not found, not executable, or refused by the system
        TimedOut, // still running at the time-out: it and its children were killed
    };

    Outcome outcome = Outcome::FailedToStart;
    int exitCode = -1; // meaningful for Finished: -1 when it died on a signal
    QByteArray output; // standard output and standard error as they came, in one stream
    QString errorText; // why it failed to start; empty otherwise

    bool succeeded() const { return outcome == Outcome::Finished && exitCode == 0; }
};

// Runs programs with a list of arguments: never through a shell, so no
// argument is ever read as shell syntax. Main thread only; runs are awaited,
// never waited for on the thread.
class ProcessRunner
{
public:
    virtual ~ProcessRunner() = default;

    // Runs `program` (an absolute path, or a bare name looked up in PATH at
    // this call) with `arguments`, each one argument as given. A run still
    // going after `timeout` is killed with everything it started.
    virtual QCoro::Task<ProcessResult> run(QString program, QStringList arguments,
                                           std::chrono::milliseconds timeout) = 0;

    // Real processes (QProcess).
    static std::unique_ptr<ProcessRunner> create();
};
