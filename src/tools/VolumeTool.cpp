#include "tools/VolumeTool.h"

#include "agent/AgentToolRecords.h"
#include "platform/desktop/ProcessRunner.h"
#include "platform/audio/SystemVolume.h"
#include "tools/ToolArguments.h"

QCoro::Task<QString> runSystemVolume(QJsonObject arguments, ProcessRunner &runner)
{
    const int level = SystemVolume::clamped(wholeNumberArgument(arguments, QStringLiteral("level"), 50));
    const QString action = stringArgument(arguments, QStringLiteral("action"), QStringLiteral("set")).toLower();
    SystemVolume volume(runner);
    std::optional<QString> error;
    QString done;
    if (action == QLatin1String("mute")) {
        error = co_await volume.setMuted(true);
        done = QStringLiteral("Son coupé");
    } else if (action == QLatin1String("unmute")) {
        error = co_await volume.setMuted(false);
        done = QStringLiteral("Son réactivé");
    } else {
        error = co_await volume.setLevel(level);
        done = QStringLiteral("Volume réglé à ") + QString::number(level) + QLatin1Char('%');
    }
    if (error)
        co_return QStringLiteral("Erreur volume: ") + *error;
    co_return done;
}

AgentTool makeSystemVolumeTool(ProcessRunner &processes)
{
    return AgentToolRecords::record(QStringLiteral("system_volume"), [&processes](QJsonObject arguments) {
        return runSystemVolume(std::move(arguments), processes);
    });
}
