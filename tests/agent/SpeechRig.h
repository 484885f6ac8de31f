#pragma once

#include "FakeAudioPlayer.h"
#include "FakeSpeechSynthesizer.h"
#include "agent/TTSManager.h"
#include "core/KeychainHelper.h"
#include "MemorySecretStore.h"
#include "core/UserDefaults.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QStringList>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

// Settings of a test's own, in a file that goes with them: nothing is
// stored at first.
struct SpeechSettings
{
    QTemporaryDir dir;
    UserDefaults settings{dir.filePath(QStringLiteral("Tarnel.conf"))};
};

// A speech output over a fake synthesiser and player, with a key of its own,
// reading `settings`; OpenAI requests go wherever TARNEL_OPENAI_URL points.
struct SpeechRig
{
    static inline const QString kKey = QStringLiteral("sk-test-0123456789abcdef");

    explicit SpeechRig(UserDefaults &settings, QList<SpeechVoice> voices = {}, TTSManager::Parts parts = {})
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
        tts = std::make_unique<TTSManager>(settings, network, parts);
    }

    QNetworkAccessManager network;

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

inline QByteArray toneMp3()
{
    QFile file(qEnvironmentVariable("TARNEL_TEST_FIXTURES") + QStringLiteral("/fixtures/speech/tone.mp3"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
