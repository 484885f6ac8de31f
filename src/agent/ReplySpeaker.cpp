#include "agent/ReplySpeaker.h"

#include "agent/AgentSession.h"
#include "agent/ReplyTextCleaner.h"
#include "agent/SentenceQueue.h"
#include "dictation/SpeechManager.h"
#include "agent/TTSManager.h"
#include "core/UserDefaults.h"

namespace {

// Shared by the task and the monitor's handler, which may outlive each other.
struct Interruption
{
    bool interrupted = false;
    std::function<void()> stopMonitor;

    void stopListening()
    {
        if (std::function<void()> stop = std::exchange(stopMonitor, nullptr))
            stop();
    }
};

} // namespace

QCoro::Task<void> ReplySpeaker::run(QPointer<AgentSession> session, std::shared_ptr<SentenceQueue> queue,
                                    std::optional<QString> language, MonitorStarter startMonitor)
{
    auto interruption = std::make_shared<Interruption>();
    // Without a session nothing is spoken: the batch is only drained.
    const bool openAIVoice = !session || session->tts().usesOpenAI();
    if (session && session->tts().settings().boolValue(QStringLiteral("voice_interrupt_enabled"))) {
        if (!startMonitor)
            startMonitor = &SpeechManager::startVoiceInterruptMonitor;
        interruption->stopMonitor = startMonitor(kInterruptThreshold, [interruption, session] {
            if (interruption->interrupted)
                return;
            interruption->interrupted = true;
            if (session)
                session->tts().stop();
            interruption->stopListening();
        });
    }

    // A stop from elsewhere (agent mode left, the session ended) ends the
    // batch's speech too: nothing that comes after it may sound.
    const quint64 stops = session ? session->tts().stopCount() : 0;
    const auto mayGoOn = [&] {
        return !interruption->interrupted && !queue->isStopped() && (!session || session->tts().stopCount() == stops);
    };

    if (!openAIVoice) {
        while (std::optional<QString> text = co_await queue->next()) {
            if (!mayGoOn())
                break;
            if (session)
                co_await speakReply(*session, *text, language);
        }
    } else {
        const QStringList texts = co_await queue->takeAll();
        if (mayGoOn() && session && session->tts().isEnabled() && !texts.isEmpty()) {
            const QString others = texts.mid(1).join(u' ');
            // Fetched while the first sentence sounds.
            std::optional<QCoro::Task<std::optional<QByteArray>>> prefetch;
            if (!others.isEmpty() && session)
                prefetch.emplace(session->tts().fetchSpeechAudio(others));
            if (session)
                co_await speakReply(*session, texts.first(), language);
            if (prefetch && mayGoOn()) {
                const std::optional<QByteArray> audio = co_await std::move(*prefetch);
                if (audio && session && mayGoOn())
                    co_await session->tts().playAudioData(*audio);
            }
        }
    }
    interruption->stopListening();
}

QCoro::Task<void> ReplySpeaker::speakReply(AgentSession &session, QString text, std::optional<QString> language)
{
    if (!session.tts().isEnabled())
        co_return;
    const QString spoken = ReplyTextCleaner::removeEmoji(text).trimmed();
    if (spoken.isEmpty())
        co_return;
    session.setState(AgentTurnState::Speaking);
    QPointer<TTSManager> tts = &session.tts();
    co_await tts->speak(spoken, language);
}
