#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AudioPlayer;
class KeychainHelper;
class QNetworkAccessManager;
class QNetworkReply;
class SpeechSynthesizer;
class SpeechWait;
class UserDefaults;
struct SpeechVoice;

// The application's one speech output: the agent's replies and the timer's
// end message are spoken through it, with the system voice or OpenAI's
// speech endpoint (the default, falling back to the system voice whenever it
// fails). A caller waits until its speech has ended, was cut off by newer
// speech or was stopped. Failures are never reported: at worst the user
// hears nothing. Main thread only.
class TTSManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isSpeaking READ isSpeaking NOTIFY isSpeakingChanged)
public:
    // An engine that never says an utterance ended (a speech server without
    // an audio server keeps "speaking" for ever) is given up on after this
    // long plus the time per character below.
    static constexpr std::chrono::milliseconds kWatchdogBase{10000};
    static constexpr std::chrono::milliseconds kWatchdogPerCharacter{200};

    // What a manager works with. Empty members take the system's own: the
    // speech-dispatcher engine, Qt Multimedia's player and the key in the
    // keyring. The engine and the player are made when first needed.
    struct Parts
    {
        std::function<std::unique_ptr<SpeechSynthesizer>()> makeSynthesizer;
        std::function<std::unique_ptr<AudioPlayer>()> makePlayer;
        // Answered at once when set (tests); the keychain, asked off the
        // main thread, when empty.
        std::function<std::optional<QString>()> apiKey;
        // Holds the OpenAI key (required when apiKey is empty and OpenAI's
        // voice speaks).
        KeychainHelper *keychain = nullptr;
        std::chrono::milliseconds requestTimeout;
        std::chrono::milliseconds watchdogBase = kWatchdogBase;
        std::chrono::milliseconds watchdogPerCharacter = kWatchdogPerCharacter;
        Parts();
    };

    // Reads its settings from `settings` at each use and asks for OpenAI's
    // audio through `network`; both must outlive the manager.
    TTSManager(UserDefaults &settings, QNetworkAccessManager &network, QObject *parent = nullptr);
    TTSManager(UserDefaults &settings, QNetworkAccessManager &network, Parts parts, QObject *parent = nullptr);
    ~TTSManager() override;

    bool isSpeaking() const { return m_isSpeaking; }

    // Speaks `text` with the provider in force ("tts_provider") and returns
    // when the speech has ended, was cut off or stopped, or did not start.
    // Cuts off whatever is sounding first. Silent when "tts_enabled" is off.
    // `language` ("fr", "en") only steers the system voice.
    QCoro::Task<void> speak(QString text, std::optional<QString> language = std::nullopt);

    // Silences whatever is being spoken, at once, lets a caller waiting for
    // the end of its speech go on, and abandons the speech requests still
    // on their way, so their audio is never played.
    virtual void stop();

    // How many times stop() was called: speech that started before a stop
    // it did not cause has been cut off by the user or the app.
    quint64 stopCount() const { return m_stopCount; }

    // The system voice path; also what every failure of the OpenAI path
    // falls back to (with no language).
    QCoro::Task<void> speakWithSystemVoice(QString text, std::optional<QString> language);

    // The OpenAI path: fetches the text's audio and plays it.
    QCoro::Task<void> speakWithOpenAI(QString text);
    // The MP3 audio of `text` without its emoji, or none (no key, nothing
    // left to say, a failed request, a stop() meanwhile). Plays nothing.
    QCoro::Task<std::optional<QByteArray>> fetchSpeechAudio(QString text);
    // Plays MP3 audio, cutting off what is sounding, and returns at its end,
    // when stopped, or at once when the data cannot be played.
    QCoro::Task<void> playAudioData(QByteArray data);

    // The instructions sent with the speech request.
    QString voiceInstructions() const;

    // The settings the speech output reads.
    UserDefaults &settings() const { return m_settings; }
    // "tts_enabled" is not stored as false.
    bool isEnabled() const;
    // "tts_provider" is anything but exactly "apple".
    bool usesOpenAI() const;
    // The voice named in the OpenAI request.
    QString openAIVoice() const;

    // The system voice for `language`: the one named by "tts_voice_id" when
    // installed, else the first of the language's voices, else none (the
    // engine then uses its own voice for the language).
    std::optional<SpeechVoice> systemVoice(const QString &language, const QList<SpeechVoice> &voices) const;
    // "tts_rate" (0..1, 0.5 normal; 0 or less means the default) on the
    // engine's scale (-1..1, 0 normal).
    static double engineRate(double storedRate);

signals:
    void isSpeakingChanged();

protected:
    void setSpeaking(bool speaking);

private:
    SpeechSynthesizer &synthesizer();
    AudioPlayer &player();
    // Ends the sound and the wait, as stop() does, without abandoning
    // requests: what a newer speech does to the one sounding.
    void silence();
    void releaseWait();
    std::shared_ptr<SpeechWait> newWait();
    QCoro::Task<void> waitForEnd(std::shared_ptr<SpeechWait> wait);
    QCoro::Task<std::optional<QByteArray>> requestAudio(QString text, QString key);

    UserDefaults &m_settings;
    QNetworkAccessManager &m_network;
    Parts m_parts;
    std::unique_ptr<SpeechSynthesizer> m_synthesizer;
    std::unique_ptr<AudioPlayer> m_player;
    std::shared_ptr<SpeechWait> m_wait;
    QTimer m_watchdog;
    QList<QPointer<QNetworkReply>> m_requests;
    quint64 m_generation = 0; // moves on at every silence, by stop() or by newer speech
    quint64 m_stopCount = 0;
    bool m_isSpeaking = false;
};
