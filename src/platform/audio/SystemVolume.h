#pragma once

#include "platform/desktop/ProcessRunner.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

// The output volume of the sound server: PipeWire's wpctl when it is on
// PATH and answers, else PulseAudio's pactl (PipeWire serves it too). Both
// are looked up at each call, so installing one while Tarnel runs counts.
class SystemVolume
{
public:
    static constexpr std::chrono::seconds kTimeout{5};

    explicit SystemVolume(ProcessRunner &runner, std::chrono::milliseconds timeout = kTimeout);

    // `percent` is clamped to 0-100: above 100 the servers amplify, which
    // can distort and hurt. Each returns why nothing changed, or none.
    QCoro::Task<std::optional<QString>> setLevel(int percent);
    QCoro::Task<std::optional<QString>> setMuted(bool muted);

    static int clamped(int percent);

private:
    QCoro::Task<std::optional<QString>> runFirstThatWorks(QStringList wpctlArguments, QStringList pactlArguments);

    ProcessRunner &m_runner;
    std::chrono::milliseconds m_timeout;
};
