#pragma once

#include "platform/desktop/ProcessRunner.h"

#include <QHash>
#include <QList>

// A process runner that starts nothing: it records each run and answers
// with the result scripted for the program's name, else "not found".
class RecordingProcessRunner final : public ProcessRunner
{
public:
    struct Run
    {
        QString program;
        QStringList arguments;
        std::chrono::milliseconds timeout;
    };

    static ProcessResult finished(int exitCode, const QByteArray &output = {})
    {
        ProcessResult result;
        result.outcome = ProcessResult::Outcome::Finished;
        result.exitCode = exitCode;
        result.output = output;
        return result;
    }

    static ProcessResult notFound(const QString &program)
    {
        ProcessResult result;
        result.errorText = program + QStringLiteral(": program not found");
        return result;
    }

    void answer(const QString &program, const ProcessResult &result) { m_results.insert(program, result); }

    QCoro::Task<ProcessResult> run(QString program, QStringList arguments, std::chrono::milliseconds timeout) override
    {
        m_runs.append({program, arguments, timeout});
        co_return m_results.value(program, notFound(program));
    }

    const QList<Run> &runs() const { return m_runs; }
    // Each run as "program arg arg ...", for compact comparisons.
    QStringList commandLines() const
    {
        QStringList lines;
        for (const Run &run : m_runs)
            lines << (QStringList{run.program} + run.arguments).join(QLatin1Char(' '));
        return lines;
    }

private:
    QHash<QString, ProcessResult> m_results;
    QList<Run> m_runs;
};
