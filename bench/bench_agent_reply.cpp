// Times the agent's own work at the end of a text reply: from the last byte
// of the reply stream leaving a loopback backend to the call that starts
// speaking the reply's first sentence (a silent synthesiser records the
// moment). In between: the end of the HTTP exchange, parsing the reply's
// events, the turn's batch (cleaning and cutting sentences), the speaking
// task and the speech output's own path. Prints the median, fastest and
// slowest of the runs in milliseconds, comparable run to run.
//   scripts/build && build/bench/bench_agent_reply [runs]

#include "app/AppContext.h"
#include "agent/AgentProxy.h"
#include "agent/AgentSession.h"
#include "agent/AgentToolRegistry.h"
#include "agent/ConversationKeeper.h"
#include "FakeHttpServer.h"
#include "FakeSpeechSynthesizer.h"
#include "MemorySecretStore.h"
#include "agent/TTSManager.h"
#include "core/UserDefaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>

namespace {

QElapsedTimer g_clock;

// A reply of a few sentences in small pieces, as the model streams it.
QByteArray replyStream()
{
    const QString reply = QStringLiteral(
        "Bien sûr ! Demain, il fera beau à Lyon avec 24 degrés l'après-midi. Prévois une veste légère pour le soir, "
        "car la température descendra vers 14 degrés. Veux-tu que je l'ajoute à ton agenda ?");
    QByteArray stream;
    const QStringList words = reply.split(u' ');
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString piece = (i ? QStringLiteral(" ") : QString()) + words.at(i);
        const QJsonObject event{{"type", "response.output_text.delta"}, {"delta", piece}};
        stream += "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n\n";
    }
    stream += "data: {\"type\":\"response.completed\"}\n\n";
    stream += "data: [DONE]\n\n";
    return stream;
}

// The backend's agent-proxy function: answers each request with the whole
// reply stream at once and notes when its last byte left.
class ReplyServer : public QObject
{
public:
    qint64 lastByteAt = -1;

    ReplyServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    QUrl baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }

private:
    void serve(QTcpSocket *socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            qsizetype length = 0;
            for (const QByteArray &line : buffer->left(headEnd).split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            if (buffer->size() < headEnd + 4 + length)
                return;
            buffer->clear();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n");
            socket->write(m_stream);
            socket->flush();
            lastByteAt = g_clock.nsecsElapsed();
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpServer m_server;
    const QByteArray m_stream = replyStream();
};

// Notes when it is first asked to say something.
class TimedSynthesizer : public FakeSpeechSynthesizer
{
public:
    explicit TimedSynthesizer(qint64 &firstSpeechAt)
        : m_firstSpeechAt(firstSpeechAt)
    {
        endsAtOnce = true;
    }

    void speak(const Utterance &utterance) override
    {
        if (m_firstSpeechAt < 0)
            m_firstSpeechAt = g_clock.nsecsElapsed();
        FakeSpeechSynthesizer::speak(utterance);
    }

private:
    qint64 &m_firstSpeechAt;
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tarnel.*.info=false"));
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    g_clock.start();

    // The classifier answers at once from the tests' fake server, and the
    // backend streams its reply from this machine.
    FakeHttpServer openAI;
    openAI.exportBaseUrl("TARNEL_OPENAI_URL");
    openAI.on(QStringLiteral("POST"), QStringLiteral("/v1/chat/completions"),
              FakeHttpServer::Response::json(QJsonObject{
                  {"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", "general"}}}}}}}));
    ReplyServer backend;
    qputenv("TARNEL_BACKEND_URL", backend.baseUrl().toString().toUtf8());

    // The application's services: its settings, its keyring (over memory,
    // holding the key) and its agent client.
    auto secrets = std::make_shared<MemorySecretStore>();
    secrets->items.insert(QStringLiteral("openai_api_key"), QByteArrayLiteral("sk-bench"));
    AppContext appContext(secrets);
    appContext.settings().setValue(QStringLiteral("tts_provider"), QStringLiteral("apple"));
    AgentProxy &proxy = appContext.agentProxy();

    // The speech output as the application makes it, with a silent
    // synthesiser that notes when it is first asked to speak.
    qint64 firstSpeechAt = -1;
    TTSManager::Parts speech;
    speech.keychain = &appContext.keychain();
    speech.makeSynthesizer = [&firstSpeechAt] { return std::make_unique<TimedSynthesizer>(firstSpeechAt); };
    TTSManager tts(appContext.settings(), appContext.network(), speech);
    // No tool is called in this reply, and the conversation is not kept.
    AgentToolRegistry tools;
    ConversationKeeper keeper(ConversationKeeper::Parts{&proxy, [](QList<ConversationMessage>) {}});

    AgentSession::Parts parts;
    parts.tts = &tts;
    parts.proxy = &proxy;
    parts.tools = &tools;
    parts.keeper = &keeper;
    parts.refreshUserContext = [] {};
    parts.responseLanguage = [](const QString &) { return QStringLiteral("fr"); };
    AgentSession session(parts);
    session.startSession();

    QList<double> latencies;
    for (int i = 0; i < runs; ++i) {
        // Each run a new conversation, so every request is the same.
        proxy.clearConversation();
        backend.lastByteAt = -1;
        firstSpeechAt = -1;
        QCoro::waitFor(session.processUtterance(QStringLiteral("Quel temps fera-t-il demain à Lyon ?")));
        if (backend.lastByteAt < 0 || firstSpeechAt < 0) {
            std::fprintf(stderr, "run %d: the reply was not spoken\n", i + 1);
            return 1;
        }
        latencies << (firstSpeechAt - backend.lastByteAt) / 1e6;
    }
    std::printf("agent reply, last stream byte to first sentence spoken (%d runs): median %.3f ms, fastest %.3f ms, "
                "slowest %.3f ms\n",
                runs, median(latencies), *std::min_element(latencies.begin(), latencies.end()),
                *std::max_element(latencies.begin(), latencies.end()));
    return 0;
}
