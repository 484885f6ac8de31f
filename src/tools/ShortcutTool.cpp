#include "tools/ShortcutTool.h"

#include "agent/AgentToolRecords.h"
#include "core/Localization.h"
#include "core/Paths.h"
#include "platform/desktop/ProcessRunner.h"
#include "platform/personal/ShortcutsFolder.h"
#include "tools/ToolArguments.h"

#include <QStringDecoder>

QString shortcutsFolderPath()
{
    return Paths::dataDirPath() + QStringLiteral("/shortcuts");
}

QCoro::Task<QString> runSystemRunShortcut(QJsonObject arguments, ProcessRunner &runner, QString folder,
                                          std::chrono::milliseconds timeout)
{
    // The model's "input" is not passed on: shortcuts run without input.
    const QString name = stringArgument(arguments, QStringLiteral("name"));
    const QString failed = L(QStringLiteral("tool_shortcut_fail")) + QStringLiteral(": ") + name;
    const QString program = ShortcutsFolder::executable(folder, name);
    if (program.isEmpty())
        co_return failed;

    const ProcessResult result = co_await runner.run(program, {}, timeout);
    switch (result.outcome) {
    case ProcessResult::Outcome::FailedToStart:
        co_return QStringLiteral("Erreur : ") + result.errorText;
    case ProcessResult::Outcome::TimedOut:
        co_return failed;
    case ProcessResult::Outcome::Finished:
        break;
    }
    if (result.exitCode != 0)
        co_return failed;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString output = utf8.decode(result.output);
    if (utf8.hasError())
        output.clear(); // output that is not text counts as none
    if (output.isEmpty())
        co_return L(QStringLiteral("tool_shortcut_ok")) + QStringLiteral(": ") + name;
    co_return output;
}

AgentTool makeSystemRunShortcutTool(ProcessRunner &processes)
{
    return AgentToolRecords::record(QStringLiteral("system_run_shortcut"), [&processes](QJsonObject arguments) {
        return runSystemRunShortcut(std::move(arguments), processes, shortcutsFolderPath());
    });
}
