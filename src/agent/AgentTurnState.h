#pragma once

#include <QString>

#include <optional>

// Where one turn of the spoken conversation stands. Each case has a fixed
// text form, its name.
enum class AgentTurnState { Idle, Listening, Transcribing, Thinking, Speaking, Action };

QString rawValue(AgentTurnState state);
std::optional<AgentTurnState> agentTurnStateFromRawValue(const QString &rawValue);
