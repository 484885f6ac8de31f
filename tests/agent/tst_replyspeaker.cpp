#include "agent/AgentSession.h"
#include "FakeHttpServer.h"
#include "agent/OpenAISpeech.h"
#include "agent/ReplySpeaker.h"
#include "agent/SentenceQueue.h"
#include "SpeechRig.h"
#include "TestRegistry.h"

#include <QJsonObject>
#include <QTest>

namespace {

// A voice monitor the test speaks into.
struct FakeMonitor
{
    std::function<void()> onVoice;
    float threshold = -1;
    int starts = 0;
    int stops = 0;

    ReplySpeaker::MonitorStarter starter()
    {
        return [this](float level, std::function<void()> handler) {
            ++starts;
            threshold = level;
            onVoice = std::move(handler);
            return std::function<void()>([this] { ++stops; });
        };
    }
};

struct SessionRig
{
    explicit SessionRig(UserDefaults &settings)
        : speech(settings, {{QStringLiteral("French (France)"), QStringLiteral("fr-FR")}})
    {
        session.onStateChange = [this](AgentTurnState state) { states << state; };
    }

    SpeechRig speech;
    AgentSession session{speech.tts.get()};
    std::shared_ptr<SentenceQueue> queue = std::make_shared<SentenceQueue>();
    FakeMonitor monitor;
    QList<AgentTurnState> states;

    std::shared_ptr<bool> run()
    {
        return launched(ReplySpeaker::run(&session, queue, QStringLiteral("fr"), monitor.starter()));
    }

    void enqueue(const QStringList &texts)
    {
        for (const QString &text : texts)
            queue->enqueue(text);
    }
};

QStringList inputs(const FakeHttpServer &server)
{
    QStringList texts;
    for (const FakeHttpServer::Request &request : server.requests())
        texts << request.json().object().value(QStringLiteral("input")).toString();
    return texts;
}

} // namespace

class TstReplySpeaker : public QObject
{
    Q_OBJECT

private:
    // Each test's own settings, none stored at first.
    std::unique_ptr<SpeechSettings> m_settings;
    UserDefaults &settings() { return m_settings->settings; }

private slots:
    void init() { m_settings = std::make_unique<SpeechSettings>(); }
    void cleanup() { m_settings.reset(); }

    // System voice: sentence by sentence as they come, each making the
    // session "speaking"; the task ends once the closed queue is empty.
    void sentenceBySentence()
    {
        settings().setValue(QStringLiteral("tts_provider"), QStringLiteral("apple"));
        SessionRig rig(settings());
        const auto done = rig.run();
        rig.enqueue({QStringLiteral("Première phrase."), QStringLiteral("🎉")});
        QTRY_COMPARE(rig.speech.synth ? rig.speech.synth->spoken.size() : 0, 1);
        rig.queue->enqueue(QStringLiteral("Deuxième phrase 👍"));
        rig.queue->close();
        rig.speech.synth->endUtterance();
        QTRY_COMPARE(rig.speech.synth->spoken.size(), 2);
        QCOMPARE(rig.speech.synth->spoken[1].text, QStringLiteral("Deuxième phrase"));
        QCOMPARE(rig.speech.synth->spoken[1].language, QStringLiteral("fr-FR"));
        rig.speech.synth->endUtterance();
        QTRY_VERIFY(*done);
        // The emoji-only text neither sounds nor changes the state.
        QCOMPARE(rig.states, (QList<AgentTurnState>{AgentTurnState::Speaking, AgentTurnState::Speaking}));
        QCOMPARE(rig.monitor.starts, 0);
    }

    // The user speaks during the first of three sentences: it stops at once
    // and the others are never said; the monitor is stopped once.
    void voiceInterruptsTheReply()
    {
        settings().setValue(QStringLiteral("tts_provider"), QStringLiteral("apple"));
        settings().setValue(QStringLiteral("voice_interrupt_enabled"), true);
        SessionRig rig(settings());
        const auto done = rig.run();
        QCOMPARE(rig.monitor.starts, 1);
        QCOMPARE(rig.monitor.threshold, 0.03f);
        rig.enqueue({QStringLiteral("Une première phrase."), QStringLiteral("Une deuxième phrase."),
                     QStringLiteral("Une troisième phrase.")});
        QTRY_VERIFY(rig.speech.synth && rig.speech.synth->speaking);
        rig.monitor.onVoice();
        QVERIFY(!rig.speech.synth->speaking);
        rig.monitor.onVoice(); // a second call does nothing more
        QCOMPARE(rig.monitor.stops, 1);
        QTRY_VERIFY(*done);
        QCOMPARE(rig.speech.synth->spoken.size(), 1);
        QCOMPARE(rig.monitor.stops, 1);
    }

    // OpenAI voice: the first sentence on its own; the rest fetched in one
    // request while it sounds, then played.
    void openAIPrefetch_data()
    {
        QTest::addColumn<QStringList>("sentences");
        QTest::addColumn<QStringList>("requested");
        QTest::newRow("one sentence, no fetch") << QStringList{"Bonjour à toi."} << QStringList{"Bonjour à toi."};
        QTest::newRow("three sentences, one fetch")
            << QStringList{"Un.", "Deux.", "Trois."} << QStringList{"Deux. Trois.", "Un."}; // sorted
    }

    void openAIPrefetch()
    {
        QFETCH(QStringList, sentences);
        QFETCH(QStringList, requested);
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        server.on(QStringLiteral("POST"), QString::fromLatin1(OpenAISpeech::kPath),
                  FakeHttpServer::Response::reply(200, toneMp3(), "audio/mpeg"));
        SessionRig rig(settings());
        const auto done = rig.run();
        rig.enqueue(sentences);
        QCoreApplication::processEvents();
        QCOMPARE(server.requestCount(), 0); // waits for the whole batch
        rig.queue->close();
        QTRY_VERIFY(rig.speech.player && rig.speech.player->playing);
        QStringList sent = inputs(server);
        sent.sort();
        QCOMPARE(sent, requested);
        rig.speech.player->endClip();
        if (sentences.size() > 1) {
            QTRY_COMPARE(rig.speech.player->played.size(), 2);
            rig.speech.player->endClip();
        }
        QTRY_VERIFY(*done);
        QCOMPARE(server.requestCount(), requested.size());
        QVERIFY(!rig.speech.synth);
    }

    // Leaving agent mode stops the speech output while the first sentence
    // sounds: the audio fetched for the rest is never played.
    void stopFromElsewhereDropsTheRest()
    {
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        server.on(QStringLiteral("POST"), QString::fromLatin1(OpenAISpeech::kPath),
                  FakeHttpServer::Response::reply(200, toneMp3(), "audio/mpeg"));
        SessionRig rig(settings());
        const auto done = rig.run();
        rig.enqueue({QStringLiteral("Un."), QStringLiteral("Deux.")});
        rig.queue->close();
        QTRY_VERIFY(rig.speech.player && rig.speech.player->playing);
        QVERIFY(server.waitForRequests(2));
        // Either order must hold; the pause makes it likely that the rest's
        // audio has arrived before the stop, the case that matters.
        QTest::qWait(50);
        rig.session.tts().stop();
        QTRY_VERIFY(*done);
        QCOMPARE(rig.speech.player->played.size(), 1);
    }

    // Nothing is said of a batch whose queue was stopped before it closed,
    // nor with speech switched off.
    void nothingToSay_data()
    {
        QTest::addColumn<QVariant>("provider");
        QTest::addColumn<bool>("stopQueue");
        QTest::newRow("openai, queue stopped") << QVariant() << true;
        QTest::newRow("system, queue stopped") << QVariant("apple") << true;
        QTest::newRow("openai, speech off") << QVariant() << false;
        QTest::newRow("system, speech off") << QVariant("apple") << false;
    }

    void nothingToSay()
    {
        QFETCH(QVariant, provider);
        QFETCH(bool, stopQueue);
        settings().setValue(QStringLiteral("tts_provider"), provider);
        if (!stopQueue)
            settings().setValue(QStringLiteral("tts_enabled"), false);
        FakeHttpServer server;
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        SessionRig rig(settings());
        const auto done = rig.run();
        rig.enqueue({QStringLiteral("Une phrase assez longue."), QStringLiteral("Une autre phrase.")});
        if (stopQueue)
            rig.queue->stop();
        else
            rig.queue->close();
        QTRY_VERIFY(*done);
        QCOMPARE(server.requestCount(), 0);
        QVERIFY(!rig.speech.synth || rig.speech.synth->spoken.isEmpty());
        QVERIFY(rig.states.isEmpty());
    }

    // A session released mid-batch: its texts are skipped, the task ends.
    void releasedSessionSkipsTheRest()
    {
        settings().setValue(QStringLiteral("tts_provider"), QStringLiteral("apple"));
        SpeechRig speech(settings());
        auto *session = new AgentSession(speech.tts.get());
        auto queue = std::make_shared<SentenceQueue>();
        FakeMonitor monitor;
        const auto done = launched(ReplySpeaker::run(session, queue, std::nullopt, monitor.starter()));
        queue->enqueue(QStringLiteral("Une phrase assez longue."));
        QTRY_VERIFY(speech.synth && speech.synth->speaking);
        delete session;
        queue->enqueue(QStringLiteral("Une autre phrase."));
        queue->close();
        speech.synth->endUtterance();
        QTRY_VERIFY(*done);
        QCOMPARE(speech.synth->spoken.size(), 1);
    }
};

TARNEL_TEST(TstReplySpeaker)
#include "tst_replyspeaker.moc"
