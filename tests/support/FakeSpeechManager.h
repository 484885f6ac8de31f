#pragma once

#include "FakeAudioInput.h"
#include "FullDiskWavWriter.h"
#include "dictation/SpeechManager.h"
#include "core/UserDefaults.h"

#include <functional>
#include <memory>

// A speech manager for the delegate's tests: buffers come from `input`, time
// from `clock`, and the duration ticks only when the test asks for one. The
// recordings go to a disk with `diskRoom` bytes left (no limit when null or
// negative). The settings are `settings`, which outlives the manager, or
// when null a store of the manager's own over the settings file of the
// test's home.
inline std::function<SpeechManager *(QObject *)> fakeSpeechManagerFactory(
    std::shared_ptr<FakeAudioInput::Control> input, std::function<double()> clock,
    std::shared_ptr<qint64> diskRoom = {}, UserDefaults *settings = nullptr)
{
    return [input = std::move(input), clock = std::move(clock), diskRoom, settings](QObject *parent) {
        SpeechManager::Parts parts;
        UserDefaults *ownSettings = settings ? nullptr : new UserDefaults(UserDefaults::defaultFilePath());
        parts.defaults = settings ? settings : ownSettings;
        parts.makeInput = [input] { return std::make_unique<FakeAudioInput>(input); };
        parts.clock = clock;
        if (diskRoom)
            parts.makeWriter = [diskRoom] { return std::make_unique<FullDiskWavWriter>(diskRoom); };
        parts.durationTickMs = 3600 * 1000;
        auto *manager = new SpeechManager(parts, parent);
        if (ownSettings)
            ownSettings->setParent(manager);
        return manager;
    };
}
