#pragma once

#include "agent/AgentProxy.h"
#include "agent/AgentSession.h"
#include "agent/ConversationKeeper.h"
#include "agent/TTSManager.h"
#include "core/KeychainHelper.h"
#include "core/UserDefaults.h"
#include "MemorySecretStore.h"
#include "skills/SkillManager.h"

#include <QNetworkAccessManager>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

// What a fake's services read: settings of its own, none stored at first,
// an empty skills store and a network access manager. A base of the fakes
// below, so that it is made before them and goes after them.
struct FakeServiceParts
{
    QTemporaryDir settingsDir;
    UserDefaults settings{settingsDir.filePath(QStringLiteral("Tarnel.conf"))};
    SkillManager skills{QString()};
    QNetworkAccessManager network;
};

// A speech output that only counts how often it was stopped.
class FakeTTSManager : private FakeServiceParts, public TTSManager
{
public:
    FakeTTSManager()
        : TTSManager(FakeServiceParts::settings, FakeServiceParts::network)
    {
    }

    using TTSManager::setSpeaking;

    void stop() override
    {
        ++stopCount;
        TTSManager::stop();
    }

    int stopCount = 0;
};

// The proxy client and conversation keeper that scripted sessions carry
// their conversation through, one set per test.
struct FakeAgentServices : FakeServiceParts
{
    // Never asked: a scripted session sends nothing.
    KeychainHelper keychain{std::make_shared<MemorySecretStore>()};
    AgentProxy proxy{
        AgentProxy::Services{.keychain = &keychain, .skills = &skills, .defaults = &settings, .network = &network}};
    ConversationKeeper keeper{ConversationKeeper::Parts{&proxy, {}}};
};

// An agent session whose turns a test scripts: it records every call and
// hands each utterance to `turn`, which may change the state, ask to stop,
// or wait for something before the turn returns.
class FakeAgentSession : public AgentSession
{
public:
    using Turn = std::function<QCoro::Task<void>(FakeAgentSession &session, QString text)>;

    FakeAgentSession(TTSManager *tts, FakeAgentServices &services,
                     std::chrono::milliseconds conversationExpiry = kConversationExpiry)
        : AgentSession(Parts{.tts = tts,
                             .proxy = &services.proxy,
                             .keeper = &services.keeper,
                             .conversationExpiry = conversationExpiry})
    {
    }

    void startSession() override
    {
        ++startCount;
        AgentSession::startSession();
    }

    void endSession() override
    {
        ++endCount;
        AgentSession::endSession();
    }

    QCoro::Task<void> processUtterance(QString text) override
    {
        utterances << text;
        if (turn)
            co_await turn(*this, text);
    }

    using AgentSession::setShouldStop;

    Turn turn;
    QStringList utterances;
    int startCount = 0;
    int endCount = 0;
    int expiryCount = 0;

protected:
    void expireConversation() override { ++expiryCount; }
};
