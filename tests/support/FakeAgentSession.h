#pragma once

#include "agent/AgentProxy.h"
#include "agent/AgentSession.h"
#include "agent/ConversationKeeper.h"
#include "agent/TTSManager.h"
#include "core/KeychainHelper.h"
#include "MemorySecretStore.h"

#include <QStringList>

#include <functional>

// A speech output that only counts how often it was stopped.
class FakeTTSManager : public TTSManager
{
public:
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
struct FakeAgentServices
{
    // Never asked: a scripted session sends nothing.
    KeychainHelper keychain{std::make_shared<MemorySecretStore>()};
    AgentProxy proxy{AgentProxy::Services{.keychain = &keychain}};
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
