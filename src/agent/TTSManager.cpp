#include "agent/TTSManager.h"


#include "agent/AgentLog.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/network/NetworkAccess.h"
#include "core/OpenAIClient.h"
#include "agent/OpenAISpeech.h"
#include "agent/ReplyTextCleaner.h"
#include "platform/audio/SpeechSynthesizer.h"
#include "agent/SpeechWait.h"
#include "core/UserDefaults.h"

#include <QCoreApplication>
#include <QLocale>
#include <QNetworkReply>

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>

#include <cmath>

namespace {


} // namespace

TTSManager::Parts::Parts()
    : requestTimeout(OpenAISpeech::kRequestTimeout)
{
}

TTSManager::TTSManager(UserDefaults &settings, QNetworkAccessManager &network, QObject *parent)
    : TTSManager(settings, network, Parts{}, parent)
{
}

TTSManager::TTSManager(UserDefaults &settings, QNetworkAccessManager &network, Parts parts, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_network(network)
    , m_parts(std::move(parts))
{
    if (!m_parts.makeSynthesizer)
        m_parts.makeSynthesizer = [] { return SpeechSynthesizer::create(); };
    if (!m_parts.makePlayer)
        m_parts.makePlayer = [] { return AudioPlayer::create(); };
    m_watchdog.setSingleShot(true);
    connect(&m_watchdog, &QTimer::timeout, this, [this] {
        qCWarning(lcAgent) << "speech engine gave no end of utterance; giving up on it";
        if (m_synthesizer)
            m_synthesizer->stop();
        releaseWait();
    });
}

TTSManager::~TTSManager()
{
    releaseWait();
}

// --- settings ---

bool TTSManager::isEnabled() const
{
    const QString key = QStringLiteral("tts_enabled");
    return !m_settings.contains(key) || m_settings.boolValue(key);
}

bool TTSManager::usesOpenAI() const
{
    return m_settings.stringValue(QStringLiteral("tts_provider")) != QStringLiteral("apple");
}

QString TTSManager::openAIVoice() const
{
    return OpenAISpeech::voice(m_settings);
}

QString TTSManager::voiceInstructions() const
{
    return OpenAISpeech::instructions(m_settings);
}

std::optional<SpeechVoice> TTSManager::systemVoice(const QString &language, const QList<SpeechVoice> &voices) const
{
    const std::optional<QString> named = m_settings.stringValue(QStringLiteral("tts_voice_id"));
    if (named) {
        for (const SpeechVoice &voice : voices) {
            if (voice.name == *named)
                return voice;
        }
    }
    // "fr" takes "fr" and "fr-CA", not "fro".
    for (const SpeechVoice &voice : voices) {
        if (voice.language.startsWith(language, Qt::CaseInsensitive)
            && (voice.language.size() == language.size() || voice.language.at(language.size()) == u'-'))
            return voice;
    }
    return std::nullopt;
}

double TTSManager::engineRate(double storedRate)
{
    if (!(storedRate > 0) || !std::isfinite(storedRate))
        return 0.0;
    return qBound(-1.0, (storedRate - 0.5) * 2.0, 1.0);
}

// --- speaking ---

QCoro::Task<void> TTSManager::speak(QString text, std::optional<QString> language)
{
    silence();
    if (!isEnabled())
        co_return;
    if (usesOpenAI())
        co_await speakWithOpenAI(std::move(text));
    else
        co_await speakWithSystemVoice(std::move(text), std::move(language));
}

QCoro::Task<void> TTSManager::speakWithSystemVoice(QString text, std::optional<QString> language)
{
    QString code;
    if (language && !language->isEmpty())
        code = *language;
    else if (const std::optional<QString> app = m_settings.stringValue(QStringLiteral("app_language")))
        code = *app;
    else
        code = QLocale::system().name().section(u'_', 0, 0);
    if (code.isEmpty() || code == QLatin1String("C"))
        code = QStringLiteral("fr");

    const quint64 generation = m_generation;
    SpeechSynthesizer &engine = synthesizer();
    if (!engine.isReady()) {
        // Starting the engine takes a few seconds, once.
        co_await qCoro(&engine, &SpeechSynthesizer::ready);
        // Newer speech or a stop while it started: this text is dropped.
        if (generation != m_generation)
            co_return;
    }

    SpeechSynthesizer::Utterance utterance;
    utterance.text = text;
    utterance.language = code;
    if (const std::optional<SpeechVoice> voice = systemVoice(code, engine.voices())) {
        utterance.voiceName = voice->name;
        utterance.language = voice->language;
    }
    utterance.rate = engineRate(m_settings.doubleValue(QStringLiteral("tts_rate")));

    releaseWait();
    setSpeaking(true);
    std::shared_ptr<SpeechWait> wait = newWait();
    m_watchdog.start(m_parts.watchdogBase + m_parts.watchdogPerCharacter * text.size());
    engine.speak(utterance);
    co_await waitForEnd(std::move(wait));
}

QCoro::Task<void> TTSManager::speakWithOpenAI(QString text)
{
    const quint64 stops = m_stopCount;
    const QPointer<TTSManager> self(this);
    QCoro::Task<std::optional<QString>> reading = OpenAIClient::readKey(*m_parts.keychain, m_parts.apiKey);
    const std::optional<QString> key = co_await std::move(reading);
    // Gone, or stopped while the keyring was asked: nothing is to be said any more.
    if (!self || stops != m_stopCount)
        co_return;
    if (!key || key->isEmpty()) {
        co_await speakWithSystemVoice(std::move(text), std::nullopt);
        co_return;
    }
    setSpeaking(true);
    const std::optional<QByteArray> audio = co_await requestAudio(text, *key);
    // Gone, or stopped while the request ran: the audio is not wanted any more.
    if (!self || stops != m_stopCount)
        co_return;
    if (!audio || !player().load(*audio)) {
        qCInfo(lcAgent) << "OpenAI speech unavailable; using the system voice";
        setSpeaking(false);
        co_await speakWithSystemVoice(std::move(text), std::nullopt);
        co_return;
    }
    releaseWait();
    std::shared_ptr<SpeechWait> wait = newWait();
    player().play();
    co_await waitForEnd(std::move(wait));
}

QCoro::Task<std::optional<QByteArray>> TTSManager::fetchSpeechAudio(QString text)
{
    const QString cleaned = ReplyTextCleaner::removeEmoji(text).trimmed();
    if (cleaned.isEmpty())
        co_return std::nullopt;
    const quint64 stops = m_stopCount;
    const QPointer<TTSManager> self(this);
    QCoro::Task<std::optional<QString>> reading = OpenAIClient::readKey(*m_parts.keychain, m_parts.apiKey);
    const std::optional<QString> key = co_await std::move(reading);
    if (!self || !key || key->isEmpty() || stops != m_stopCount)
        co_return std::nullopt;
    std::optional<QByteArray> audio = co_await requestAudio(cleaned, *key);
    if (!self || stops != m_stopCount)
        co_return std::nullopt;
    co_return audio;
}

QCoro::Task<void> TTSManager::playAudioData(QByteArray data)
{
    silence();
    if (!player().load(data)) {
        setSpeaking(false);
        co_return;
    }
    releaseWait();
    setSpeaking(true);
    std::shared_ptr<SpeechWait> wait = newWait();
    player().play();
    co_await waitForEnd(std::move(wait));
}

QCoro::Task<std::optional<QByteArray>> TTSManager::requestAudio(QString text, QString key)
{
    ReplyPtr reply(OpenAISpeech::post(m_network, m_settings, text, key, m_parts.requestTimeout));
    m_requests.append(reply.get());
    // The answer may come after the manager went.
    const QPointer<TTSManager> self(this);
    co_await reply.get();
    if (!self)
        co_return std::nullopt;
    m_requests.removeAll(reply.get());
    std::optional<QByteArray> audio = OpenAISpeech::audioFrom(*reply);
    if (!audio) {
        qCInfo(lcAgent) << "speech request failed: HTTP"
                        << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() << reply->error();
    }
    co_return audio;
}

// --- stopping and waiting ---

void TTSManager::stop()
{
    ++m_stopCount;
    const QList<QPointer<QNetworkReply>> requests = std::exchange(m_requests, {});
    for (const QPointer<QNetworkReply> &reply : requests) {
        if (reply)
            reply->abort();
    }
    silence();
}

void TTSManager::silence()
{
    ++m_generation;
    m_watchdog.stop();
    if (m_synthesizer)
        m_synthesizer->stop();
    if (m_player && m_player->isPlaying())
        m_player->stop();
    releaseWait();
    setSpeaking(false);
}

void TTSManager::releaseWait()
{
    if (std::shared_ptr<SpeechWait> wait = std::exchange(m_wait, nullptr))
        wait->release();
}

std::shared_ptr<SpeechWait> TTSManager::newWait()
{
    m_wait = std::make_shared<SpeechWait>();
    return m_wait;
}

QCoro::Task<void> TTSManager::waitForEnd(std::shared_ptr<SpeechWait> wait)
{
    // The release resumes this later, from the event loop: the manager may
    // be gone by then (its destructor releases the wait too).
    const QPointer<TTSManager> self(this);
    co_await qCoro(wait.get(), &SpeechWait::released);
    if (!self)
        co_return;
    // Speech that began meanwhile has a wait of its own and keeps the flag.
    if (!m_wait)
        setSpeaking(false);
}

SpeechSynthesizer &TTSManager::synthesizer()
{
    if (!m_synthesizer) {
        m_synthesizer = m_parts.makeSynthesizer();
        connect(m_synthesizer.get(), &SpeechSynthesizer::utteranceEnded, this, [this] {
            m_watchdog.stop();
            releaseWait();
        });
    }
    return *m_synthesizer;
}

AudioPlayer &TTSManager::player()
{
    if (!m_player) {
        m_player = m_parts.makePlayer();
        connect(m_player.get(), &AudioPlayer::finished, this, &TTSManager::releaseWait);
    }
    return *m_player;
}

void TTSManager::setSpeaking(bool speaking)
{
    if (m_isSpeaking == speaking)
        return;
    m_isSpeaking = speaking;
    emit isSpeakingChanged();
}
