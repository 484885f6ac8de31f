#pragma once

#include <QString>

#include <optional>

// What the floating button shows while agent mode runs. Each case has a
// fixed text form; only those four texts make a case.
enum class AgentFABState { Idle, Listening, Processing, Speaking };

QString rawValue(AgentFABState state);
std::optional<AgentFABState> agentFABStateFromRawValue(const QString &rawValue);
