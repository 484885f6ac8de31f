#pragma once

#include "agent/AgentEvent.h"
#include "agent/AgentProxyRequest.h"
#include "agent/CategoryClassifier.h"
#include "agent/ToolResult.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CalendarSummary;
class KeychainHelper;
class NotionWorkspaceSummary;
class QNetworkAccessManager;
class SkillManager;
class UserDefaults;

// The voice agent's client of the backend's agent-proxy function. It keeps
// the conversation as the backend sees it (wire items: "role"/"content"
// messages, "function_call" and "function_call_output" items), the category
// that routes it, and the user-context text of the current session; all
// three outlive agent sessions. An empty conversation means none is under
// way.
//
// Two requests: sendMessage() for a new utterance (it decides the category
// and, on a conversation's first message, puts a preamble in front) and
// sendToolResults() for the results of the calls the model asked for. Each
// posts the whole conversation with the model and tool definitions of the
// category and returns the reply's events once the whole reply is read,
// having stored the reply's items. One request at a time: the session awaits
// each before the next.
//
// Every function call stored keeps a matching output: calls that no result
// answered (a failed request, a tool pass cut short) are answered with
// "<name>: action impossible." before the next request goes out, because the
// model's API refuses a conversation holding an unanswered call.
//
// Main thread only. The object must outlive its requests: its owner lets
// it go only once no turn runs (the application's goes after the event loop
// has ended).
class AgentProxy
{
public:
    using KeyProvider = std::function<std::optional<QString>()>;
    using BaseUrlProvider = std::function<QUrl()>;
    using InstructionsProvider = std::function<std::optional<QString>()>;
    using Clock = std::function<QDateTime()>;

    static constexpr std::chrono::milliseconds requestTimeout{90000};
    // When the stored conversation reaches this many items, it is cut down to
    // its opening and its recent part.
    static constexpr int conversationCap = 40;
    static constexpr int keptOpeningItems = 5;
    static constexpr int keptRecentItems = 30;
    // A Notion workspace cache older than this is refreshed at the start of
    // a conversation.
    static constexpr std::chrono::seconds notionCacheMaxAge{86400};
    static constexpr const char *notionCacheTimestampKey = "notion_workspace_cache_timestamp";
    static constexpr const char *spokenLanguageKey = "spoken_language";
    static constexpr const char *preambleAcknowledgement = "Compris, j'en tiens compte.";
    static constexpr const char *instructionsHeading = "[Instructions personnelles]";
    static constexpr const char *impossibleActionSuffix = ": action impossible.";

    // What the client reads besides its own state. The keychain, the skills
    // store, the settings and the network access manager are required and
    // must outlive the client. Every other member left empty takes the
    // application's own (backend address, personal-instructions file, system
    // clock);
    // the Notion and calendar summaries answer "nothing" until their
    // integrations set them.
    struct Services
    {
        // Holds the OpenAI key when openAIKey is empty (required).
        KeychainHelper *keychain = nullptr;
        SkillManager *skills = nullptr;
        UserDefaults *defaults = nullptr;
        QNetworkAccessManager *network = nullptr;
        KeyProvider openAIKey;
        BaseUrlProvider backendBase;
        std::shared_ptr<NotionWorkspaceSummary> notion;
        std::shared_ptr<CalendarSummary> calendars;
        InstructionsProvider instructions;
        Clock clock;
        std::chrono::milliseconds timeout = requestTimeout;
        std::chrono::milliseconds classifierTimeout = CategoryClassifier::requestTimeout;
    };

    explicit AgentProxy(Services services);
    ~AgentProxy();
    AgentProxy(const AgentProxy &) = delete;
    AgentProxy &operator=(const AgentProxy &) = delete;

    // The category of the running conversation; none when none is under way.
    const std::optional<QString> &currentCategory() const { return m_currentCategory; }
    void setCurrentCategory(std::optional<QString> category) { m_currentCategory = std::move(category); }

    // "[Contexte utilisateur]\n" and the user's memories, rewritten at each
    // session start (see UserContext.h); goes into a conversation's preamble.
    const std::optional<QString> &userContext() const { return m_userContext; }
    void setUserContext(std::optional<QString> context) { m_userContext = std::move(context); }

    // The conversation as the backend sees it.
    const QList<QJsonObject> &conversationMessages() const { return m_conversation; }
    // Forgets the conversation and its category (the conversation expired).
    void clearConversation();

    // Sends a new utterance and returns the reply's events in reply order.
    // forceClassify: classify the message from scratch; the session sets it
    // exactly when conversationMessages() is empty. Otherwise a stored
    // category is tested for a change of topic, and no category at all
    // becomes "general".
    // Throws AgentProxyError (noAPIKey when no key or an empty one is stored,
    // with nothing changed; invalidURL; httpError; invalidResponse) or
    // SystemError (transport failure, time-out, body cut off). The user's
    // item and the category stay stored whatever happens after the key check,
    // so a failed first message makes the next one a follow-up.
    // A status of 429 or 401 is not an error: the reply is then one
    // AgentEvent::RateLimited with the text to say.
    QCoro::Task<QList<AgentEvent>> sendMessage(QString text, bool forceClassify);

    // Stores one "function_call_output" per result, in order, and sends the
    // conversation again in the current category (no classification, no
    // preamble). Throws AgentProxyError::noAPIKey (no key stored) or
    // noConversation (no category: nothing is stored), and the request
    // failures of sendMessage().
    QCoro::Task<QList<AgentEvent>> sendToolResults(QList<ToolResult> results);

    // Answers every stored call that has no output yet with
    // "<name>: action impossible.". The requests do it themselves before
    // sending and after failing; the session calls it when it stops a tool
    // pass without sending its results.
    void closeOpenCalls();

    // The anonymous id of this installation, sent with summary requests;
    // made and stored ("agent_user_id") at first use.
    QString agentUserId() const;

    // Set by the Notion and calendar integrations; nullptr goes back to
    // answering "nothing".
    void setNotionWorkspace(std::shared_ptr<NotionWorkspaceSummary> notion);
    void setCalendars(std::shared_ptr<CalendarSummary> calendars);

    // Reads one finished request's reply, storing its items (see
    // AgentReplyStream); public for the session's tests.
    QCoro::Task<QList<AgentEvent>> streamEvents(AgentProxyRequest request);

    // The stored conversation cut down to its opening and its recent part,
    // at most keptOpeningItems + keptRecentItems items. Both cuts fall just
    // before a user message, so a call is never kept without its output (the
    // model's API refuses that): the opening ends before the last user
    // message among positions 1 to keptOpeningItems, the recent part starts
    // at the first user message among the last keptRecentItems items.
    static QList<QJsonObject> shortened(const QList<QJsonObject> &items);

private:
    struct SkillParts
    {
        std::optional<QString> preferences;
        std::optional<QString> customPrompt;
    };

    QCoro::Task<QString> decideCategory(const QString &text, bool forceClassify);
    SkillParts skillParts(const QString &category) const;
    // `notionToken`: whether a Notion token is stored.
    QList<QJsonObject> preamble(bool notionToken);
    void startCacheRefreshes(bool notionToken);
    AgentProxyRequest makeRequest(const QString &key, const QString &category, const QList<QJsonObject> &items) const;
    QCoro::Task<QList<AgentEvent>> send(AgentProxyRequest request);

    Services m_services;
    std::unique_ptr<CategoryClassifier> m_classifier;
    std::optional<QString> m_currentCategory;
    std::optional<QString> m_userContext;
    QList<QJsonObject> m_conversation;
};
