#pragma once

#include "FakeAudioInput.h"
#include "SpeechManager.h"

#include <functional>
#include <memory>

// A speech manager for the delegate's tests: buffers come from `input`, time
// from `clock`, and the duration ticks only when the test asks for one.
inline std::function<SpeechManager *(QObject *)> fakeSpeechManagerFactory(
    std::shared_ptr<FakeAudioInput::Control> input, std::function<double()> clock)
{
    return [input = std::move(input), clock = std::move(clock)](QObject *parent) {
        SpeechManager::Parts parts;
        parts.makeInput = [input] { return std::make_unique<FakeAudioInput>(input); };
        parts.clock = clock;
        parts.durationTickMs = 3600 * 1000;
        return new SpeechManager(parts, parent);
    };
}
