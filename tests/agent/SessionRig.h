/*
 * Builds a whole AgentSession over local fakes and keeps the handles a test reads afterwards. The
 * constructor points the backend at the fake server and registers the classifier's route. It then
 * wires the proxy, speech manager, tool registry, keeper and session in that order, each taking
 * pointers to the ones before it. A test adds tools, scripts replies with answer() and runs
 * turn(). It then reads backendRequests(), spoken(), history(), states and summaries.
 */
#pragma once

#include "agent/AgentProxy.h"
#include "AgentProxyFixtures.h"
#include "agent/AgentSession.h"
#include "agent/AgentToolRecords.h"
#include "agent/AgentToolRegistry.h"
#include "agent/ConversationKeeper.h"
#include "FakeHttpServer.h"
#include "FakeSpeechSynthesizer.h"
#include "ScopedEnvironment.h"
#include "skills/SkillManager.h"
#include "SpeechRig.h"
#include "agent/TTSManager.h"
#include "core/UserDefaults.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

// A session over a fake backend (agent proxy and classifier on one local
// server), tools the test supplies, a silent system voice that ends each
// utterance at once, English as the app's language, and a keeper with a
// short expiry whose summaries are only recorded.
struct SessionRig
{
    static inline const QString kClassifierPath = QStringLiteral("/v1/chat/completions");

    // Declared before `defaults`, whose settings file lives in it; members are built in
    // declaration order.
    QTemporaryDir dir;
    FakeHttpServer server;
    ScopedEnvironment token{"TARNEL_BACKEND_TOKEN", "backend-token"};
    ScopedEnvironment appKey{"TARNEL_BACKEND_APP_KEY", "app-key"};
    UserDefaults defaults{dir.filePath(QStringLiteral("settings.conf"))};
    SkillManager skills{QString()};
    QNetworkAccessManager network;
    // Holds no key: the voice falls back to the system's.
    KeychainHelper keychain{std::make_shared<MemorySecretStore>()};
    std::unique_ptr<AgentProxy> proxy;
    std::unique_ptr<TTSManager> tts;
    FakeSpeechSynthesizer *synth = nullptr;
    AgentToolList tools; // what the registry's provider hands in
    std::unique_ptr<AgentToolRegistry> registry;
    QList<QList<ConversationMessage>> summaries;
    std::unique_ptr<ConversationKeeper> keeper;
    // Declared last so it is destroyed first, before the keeper, registry, speech manager and
    // proxy it points at.
    std::unique_ptr<AgentSession> session;
    QList<AgentTurnState> states;
    int userContextRefreshes = 0;

    explicit SessionRig(std::chrono::milliseconds expiry = std::chrono::minutes(5))
    {
        // Code that reads this environment variable for its base address sends its requests to
        // this local server.
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        // Every message is classified as "general"; answer() keeps that route when it rescripts
        // the server.
        server.on(QStringLiteral("POST"), kClassifierPath, classification(QStringLiteral("general")));
        defaults.setValue(QStringLiteral("tts_provider"), QStringLiteral("apple"));
        defaults.setValue(QStringLiteral("app_language"), QStringLiteral("en"));

        AgentProxy::Services services;
        services.keychain = &keychain;
        services.openAIKey = [] { return std::optional<QString>(QStringLiteral("sk-user-0123")); };
        // Read on each request, so it gives the server's address as it is at that moment.
        services.backendBase = [this] { return server.baseUrl(); };
        services.skills = &skills;
        services.defaults = &defaults;
        services.network = &network;
        services.instructions = [] { return std::optional<QString>(); };
        services.timeout = std::chrono::seconds(5);
        services.classifierTimeout = std::chrono::seconds(5);
        proxy = std::make_unique<AgentProxy>(services);

        TTSManager::Parts speech;
        speech.keychain = &keychain;
        speech.makeSynthesizer = [this] {
            auto made = std::make_unique<FakeSpeechSynthesizer>();
            made->endsAtOnce = true;
            // The manager builds the synthesiser itself, and its pointer is kept so spoken() can
            // read it. The pointer stays null until the manager first makes one.
            synth = made.get();
            return made;
        };
        tts = std::make_unique<TTSManager>(defaults, network, speech);

        // The provider hands over the list as it is when the registry asks, which is why addTool()
        // registers again after adding.
        registry = std::make_unique<AgentToolRegistry>(QList<AgentToolRegistry::Provider>{[this] { return tools; }});
        keeper = std::make_unique<ConversationKeeper>(ConversationKeeper::Parts{
            proxy.get(), [this](QList<ConversationMessage> record) { summaries << record; }});
        session = makeSession(expiry);
    }

    std::unique_ptr<AgentSession> makeSession(std::chrono::milliseconds expiry)
    {
        AgentSession::Parts parts;
        parts.tts = tts.get();
        parts.proxy = proxy.get();
        parts.tools = registry.get();
        parts.keeper = keeper.get();
        parts.refreshUserContext = [this] { ++userContextRefreshes; };
        // Answers "fr" for any text, whatever language the app is set to.
        parts.responseLanguage = [](const QString &) { return QStringLiteral("fr"); };
        parts.conversationExpiry = expiry;
        auto made = std::make_unique<AgentSession>(parts);
        // Every turn-state change is appended in order for the test to compare.
        made->onStateChange = [this](AgentTurnState state) { states << state; };
        return made;
    }

    // Puts a tool in the registry.
    void addTool(const QString &name, AgentToolRecords::Body body)
    {
        tools << AgentToolRecords::record(name, std::move(body));
        registry->registerTools();
    }

    // From now on the backend answers every request with `response`.
    void answer(const FakeHttpServer::Response &response)
    {
        // Clearing the script removes the classifier route too, so it is set again before the
        // proxy's reply.
        server.clearScript();
        server.on(QStringLiteral("POST"), kClassifierPath, classification(QStringLiteral("general")));
        server.on(QStringLiteral("POST"), agentProxyPath, response);
    }

    // Blocks, running the event loop, until the whole turn has been processed.
    void turn(const QString &utterance) { QCoro::waitFor(session->processUtterance(utterance)); }

    QList<FakeHttpServer::Request> backendRequests() const
    {
        QList<FakeHttpServer::Request> list;
        // Only requests to the agent-proxy path count; classifier requests are left out.
        for (const auto &request : server.requests())
            if (request.path == agentProxyPath)
                list << request;
        return list;
    }

    QStringList spoken() const
    {
        QStringList texts;
        // Nothing has been spoken when no synthesiser has been made yet.
        if (synth)
            for (const auto &utterance : synth->spoken)
                texts << utterance.text;
        return texts;
    }

    QStringList history() const
    {
        QStringList lines;
        for (const ConversationMessage &message : session->conversationHistory())
            lines << rawValue(message.role) + QStringLiteral(": ") + message.content;
        return lines;
    }

    static FakeHttpServer::Response classification(const QString &category)
    {
        // The chat-completions shape: one choice whose message content is the category.
        return FakeHttpServer::Response::json(QJsonObject{
            {"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"role", "assistant"}, {"content", category}}}}}}});
    }
};
