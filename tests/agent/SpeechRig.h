#pragma once

#include "FakeAudioPlayer.h"
#include "FakeSpeechSynthesizer.h"
#include "agent/TTSManager.h"
#include "core/KeychainHelper.h"
#include "MemorySecretStore.h"
#include "core/UserDefaults.h"

#include <QFile>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

// A speech output over a fake synthesiser and player, with a key of its own;
// OpenAI requests go wherever TARNEL_OPENAI_URL points.
struct SpeechRig
{
    static inline const QString kKey = QStringLiteral("sk-test-0123456789abcdef");

    explicit SpeechRig(QList<SpeechVoice> voices = {}, TTSManager::Parts parts = {})
    {
        parts.makeSynthesizer = [this, voices] {
            auto made = std::make_unique<FakeSpeechSynthesizer>(voices, synthesizerStartsReady);
            synth = made.get();
            return made;
        };
        parts.makePlayer = [this] {
            auto made = std::make_unique<FakeAudioPlayer>();
            player = made.get();
            return made;
        };
        parts.apiKey = [this] { return key; };
        parts.keychain = &keychain;
        tts = std::make_unique<TTSManager>(parts);
    }

    // Made by the manager on first use.
    FakeSpeechSynthesizer *synth = nullptr;
    FakeAudioPlayer *player = nullptr;
    bool synthesizerStartsReady = true;
    std::optional<QString> key = kKey;
    // Not asked: the key above is handed over.
    KeychainHelper keychain{std::make_shared<MemorySecretStore>()};
    std::unique_ptr<TTSManager> tts;
};

// Runs `task` on its own; the flag turns true when it has returned.
inline std::shared_ptr<bool> launched(QCoro::Task<void> task)
{
    auto done = std::make_shared<bool>(false);
    [](QCoro::Task<void> running, std::shared_ptr<bool> flag) -> QCoro::Task<void> {
        co_await std::move(running);
        *flag = true;
    }(std::move(task), done);
    return done;
}

// The settings the speech output reads, cleared between tests.
inline void clearSpeechSettings()
{
    for (const char *key : {"tts_enabled", "tts_provider", "tts_rate", "tts_voice_id", "app_language",
                            "openai_tts_model", "openai_tts_voice", "openai_tts_speed", "openai_tts_instructions",
                            "voice_interrupt_enabled"})
        UserDefaults::shared().remove(QString::fromLatin1(key));
}

inline QByteArray toneMp3()
{
    QFile file(qEnvironmentVariable("TARNEL_TEST_FIXTURES") + QStringLiteral("/fixtures/speech/tone.mp3"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
