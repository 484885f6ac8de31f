#pragma once

#include "agent/AgentTool.h"

#include <QJsonObject>
#include <QString>

#include <chrono>

class ProcessRunner;

// A shortcut still running after this is killed, with what it started.
inline constexpr std::chrono::seconds kShortcutTimeout{60};

// The folder the user puts shortcuts in: "shortcuts" in Tarnel's data folder.
QString shortcutsFolderPath();

// Runs the executable of `folder` named exactly "name", with no argument
// and no shell, and answers what it printed (standard output and error in
// one) or whether it ran. Never throws.
QCoro::Task<QString> runSystemRunShortcut(QJsonObject arguments, ProcessRunner &runner, QString folder,
                                          std::chrono::milliseconds timeout = kShortcutTimeout);

// Runs the shortcuts through `processes`, which outlives the record.
AgentTool makeSystemRunShortcutTool(ProcessRunner &processes);
