#include "platform/desktop/ProcessRunner.h"

#include <QCoro/QCoroProcess>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <memory>
#include <sys/types.h>
#include <unistd.h>

namespace {

QString resolveProgram(const QString &program)
{
    if (program.isEmpty())
        return {};
    if (QDir::isAbsolutePath(program)) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable() ? program : QString();
    }
    // A relative path with folders in it would depend on our working folder.
    if (program.contains(QLatin1Char('/')))
        return {};
    return QStandardPaths::findExecutable(program);
}

class QProcessRunner final : public ProcessRunner
{
public:
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments,
                                   std::chrono::milliseconds timeout) override
    {
        ProcessResult result;
        const QString path = resolveProgram(program);
        if (path.isEmpty()) {
            result.errorText = QStringLiteral("%1: program not found").arg(program);
            co_return result;
        }

        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::MergedChannels);
        // Nothing to read from us: a program waiting for input ends at once.
        process->setStandardInputFile(QProcess::nullDevice());
        // A group of its own, so that a time-out also ends what it started
        // (a script's own children would otherwise run on).
        process->setChildProcessModifier([] { ::setpgid(0, 0); });

        if (!co_await qCoro(process.get()).start(path, arguments)) {
            result.errorText = process->errorString();
            co_return result;
        }
        const qint64 pid = process->processId();
        if (!co_await qCoro(process.get()).waitForFinished(timeout)) {
            if (process->state() != QProcess::NotRunning) {
                ::kill(-pid, SIGKILL);
                co_await qCoro(process.get()).waitForFinished(std::chrono::seconds(5));
                result.outcome = ProcessResult::Outcome::TimedOut;
                result.output = process->readAll();
                co_return result;
            }
        }
        result.outcome = ProcessResult::Outcome::Finished;
        result.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        result.output = process->readAll();
        co_return result;
    }
};

} // namespace

std::unique_ptr<ProcessRunner> ProcessRunner::create()
{
    return std::make_unique<QProcessRunner>();
}
