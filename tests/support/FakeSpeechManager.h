#pragma once

#include "FakeAudioInput.h"
#include "FullDiskWavWriter.h"
#include "dictation/SpeechManager.h"

#include <functional>
#include <memory>

// A speech manager for the delegate's tests: buffers come from `input`, time
// from `clock`, and the duration ticks only when the test asks for one. The
// recordings go to a disk with `diskRoom` bytes left (no limit when null or
// negative).
inline std::function<SpeechManager *(QObject *)> fakeSpeechManagerFactory(
    std::shared_ptr<FakeAudioInput::Control> input, std::function<double()> clock,
    std::shared_ptr<qint64> diskRoom = {})
{
    return [input = std::move(input), clock = std::move(clock), diskRoom](QObject *parent) {
        SpeechManager::Parts parts;
        parts.makeInput = [input] { return std::make_unique<FakeAudioInput>(input); };
        parts.clock = clock;
        if (diskRoom)
            parts.makeWriter = [diskRoom] { return std::make_unique<FullDiskWavWriter>(diskRoom); };
        parts.durationTickMs = 3600 * 1000;
        return new SpeechManager(parts, parent);
    };
}
