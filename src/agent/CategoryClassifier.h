#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class KeychainHelper;
class QNetworkAccessManager;
class SkillManager;

// Routes a conversation to one category, which decides the model and tools
// of its requests (see ToolsetSelection). A short chat-completions request,
// made straight to OpenAI with the user's own key, picks the category of a
// conversation's first message; each later message is tested for a change
// of topic. The user's skills that the skill router matches to the message
// are offered to the model as further categories, by lowercased name.
//
// Neither request ever fails to its caller: no key, a transport failure, a
// time-out, an error answer or an answer that names no category all give the
// fallback ("general", or "SAME" for the topic test). The key and the skills
// are read afresh at each call, and everything the request needs is taken
// before its first wait, so the classifier may go away while one runs.
// Main thread (the skills store lives there).
class CategoryClassifier
{
public:
    // Gives the API key, or nothing when none is stored. Without one, the
    // key comes from the keychain (OpenAIClient::readKey()).
    using KeyProvider = std::function<std::optional<QString>()>;

    static constexpr std::chrono::milliseconds requestTimeout{10000};
    static constexpr const char *path = "/v1/chat/completions";
    static constexpr const char *model = "gpt-5.4-nano";
    static constexpr int maxCompletionTokens = 10;
    static constexpr const char *fallbackCategory = "general";
    static constexpr const char *sameCategory = "SAME";

    // Over the user's skills store, asking through `network` with the OpenAI
    // key in `keychain`; all three must outlive the classifier and its
    // requests.
    CategoryClassifier(const SkillManager &skills, QNetworkAccessManager &network, KeychainHelper &keychain,
                       KeyProvider keyProvider = {},
                       std::chrono::milliseconds timeout = requestTimeout);

    // The category of a conversation's first message: a built-in id or an
    // enabled skill's lowercased name; "general" on any failure.
    QCoro::Task<QString> classifyCategory(QString message) const;
    // "SAME" when the message stays with `currentCategory` (also on any
    // failure), else the new category.
    QCoro::Task<QString> checkTopicSwitch(QString message, QString currentCategory) const;

    // "email", "notion", "music", "calendar", "system", "travel", "general".
    static QStringList builtInCategories();
    // The built-in ids, then the lowercased names of the enabled skills that
    // are not built in, in stored order.
    static QStringList validCategories(const SkillManager &skills);

    // The prompts, ready for the user's message to be appended. `candidates`
    // are the skill router's names; a candidate with no enabled, non-built-in
    // skill of that name adds nothing.
    static QString classifierPrompt(const QStringList &candidates, const SkillManager &skills);
    static QString topicSwitchPrompt(const QStringList &candidates, const QString &currentCategory,
                                     const SkillManager &skills);

    // The model's answer reduced to lowercase a-z and inner spaces.
    static QString cleanAnswer(const QString &answer);
    // The category among `categories` that the answer names, or none. An
    // answer equal to a category once lowercased and stripped of white space
    // and punctuation at its ends wins; otherwise the cleaned answer is
    // compared with each category cleaned the same way, so a skill whose name
    // holds an accent or a digit can still be chosen. An answer that cleans
    // to nothing names nothing.
    static std::optional<QString> matchCategory(const QString &answer, const QStringList &categories);

private:
    // The answer's text, or none when the request failed or the reply is not
    // a chat completion.
    static QCoro::Task<std::optional<QString>> askModel(QNetworkAccessManager &network, QString key, QString content,
                                                        int timeoutMs);

    const SkillManager &m_skills;
    QNetworkAccessManager &m_network;
    KeychainHelper &m_keychain;
    KeyProvider m_keyProvider;
    std::chrono::milliseconds m_timeout;
};
