#pragma once

#include "agent/AgentTool.h"

#include <QJsonObject>

class ProcessRunner;

// Sets the output volume to "level" (0-100), or mutes or unmutes it by
// "action". Never throws.
QCoro::Task<QString> runSystemVolume(QJsonObject arguments, ProcessRunner &runner);

// Sets the volume through `processes`, which outlives the record.
AgentTool makeSystemVolumeTool(ProcessRunner &processes);
