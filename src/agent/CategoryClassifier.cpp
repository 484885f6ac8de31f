#include "agent/CategoryClassifier.h"

#include "agent/AgentLog.h"
#include "skills/SkillManager.h"
#include "agent/SkillRouter.h"

#include "platform/network/ChatCompletion.h"
#include "platform/network/NetworkAccess.h"
#include "core/OpenAIClient.h"
#include "core/TextExcerpt.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <QCoro/QCoroNetworkReply>

namespace {

// The prompt texts go to the model byte for byte; keep this file UTF-8.

const char kClassifierHead[] = R"TEXT(Classify into ONE category. Reply with ONLY the category word, nothing else.

Categories:
- email: emails, inbox, draft, reply, forward, Gmail, Apple Mail
- notion: ONLY pure Notion ops ("cherche dans Notion", "mes taches Notion"). NOT "cherche sur le web et mets dans Notion".
- music: play, pause, next, volume, Spotify, Apple Music, podcast, playlist
- calendar: events, meetings, schedule, agenda, briefing, "j'ai quoi demain"
- system: open app, timer, reminder, Notes Apple, contacts, clipboard, Maps, Drive
- travel: voyage, hotel, vol, itineraire, vacances, "ou partir", "que faire a"
)TEXT";

// Ends with a space and no line break: the user's message follows directly.
const char kClassifierTail[] = R"TEXT(- general: everything else, web search, combined requests, culture, meteo, calculs

EDGE CASES:
- "cherche X et mets dans Y" → general
- Combined requests → general
- When in doubt → general

User request: )TEXT";

const char kTopicSwitchOpening[] = "The user is currently talking to the ";

const char kTopicSwitchMiddle[] = R"TEXT( agent. Based on the new message, decide if the user is still in the same domain or switching to a new one.

Reply with ONLY "SAME" or the new category name. Nothing else.

SAME if:
- The message continues the current topic in any way
- Confirmation, follow-up, clarification: "oui", "ok", "vas-y", "super", "d'accord", "go", "yes", "non", "annule", "change", "modifie", "c'est bon", "parfait", "merci", "cool", "envoie", "fais-le", "exactement", "pas exactement", "plutot", "en fait"
- Adding detail to what was just discussed: dates, names, numbers, preferences
- Asking for more info on the same topic
- Correcting something the agent just said or did
- "Et aussi..." or "Autre chose..." about the SAME domain
- Any short response that only makes sense in context of the current conversation
- Saving content ("mets ca dans Notion", "note ca") — the current agent has those tools

NEW CATEGORY only if:
- The message is clearly about a COMPLETELY DIFFERENT domain
- There is no way to interpret it as a follow-up

Rule: When in doubt, reply SAME. Switching too often is worse than staying too long.

Categories:
email — writing, reading, managing emails
notion — Notion operations
music — play, control music or podcasts
calendar — events, planning, agenda
system — open app, timer, reminder, volume, Notes, contacts, Maps, Drive
travel — voyage, destination, itinerary, spots
)TEXT";

const char kTopicSwitchGeneral[] = "general — questions, culture, news, weather, conversation";

constexpr int kPromptExcerptLength = 60; // characters of a skill's instructions, when it has no keywords
constexpr int kExampleCount = 3;

struct CandidateText
{
    QString name;
    QString description;
    QString examples; // empty when the skill has none
};

QList<CandidateText> candidateTexts(const QStringList &candidates, const SkillManager &skills)
{
    const QList<Skill> enabled = skills.enabledSkills();
    QList<CandidateText> texts;
    for (const QString &candidate : candidates) {
        const auto skill = std::find_if(enabled.cbegin(), enabled.cend(), [&](const Skill &s) {
            return !s.isBuiltIn && s.name.toLower() == candidate;
        });
        if (skill == enabled.cend())
            continue;
        CandidateText text{candidate, skill->keywords.trimmed(), {}};
        if (text.description.isEmpty())
            text.description = firstCharacters(skill->prompt, kPromptExcerptLength).replace(QLatin1Char('\n'), QLatin1Char(' '));
        QStringList quoted;
        for (const QString &example : skill->examples.mid(0, kExampleCount))
            quoted << QLatin1Char('"') + example + QLatin1Char('"');
        text.examples = quoted.join(QStringLiteral(", "));
        texts << text;
    }
    return texts;
}

bool isWordCharacter(char32_t c)
{
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

// Lowercased, without white space or punctuation at either end.
QString plainAnswer(const QString &answer)
{
    const QList<uint> points = answer.toLower().toUcs4();
    qsizetype start = 0;
    qsizetype end = points.size();
    while (start < end && !isWordCharacter(points.at(start)))
        ++start;
    while (end > start && !isWordCharacter(points.at(end - 1)))
        --end;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData() + start), end - start);
}

} // namespace

CategoryClassifier::CategoryClassifier(const SkillManager &skills, QNetworkAccessManager &network,
                                       KeychainHelper &keychain, KeyProvider keyProvider,
                                       std::chrono::milliseconds timeout)
    : m_skills(skills)
    , m_network(network)
    , m_keychain(keychain)
    , m_keyProvider(std::move(keyProvider))
    , m_timeout(timeout)
{
}

QStringList CategoryClassifier::builtInCategories()
{
    return {QStringLiteral("email"),  QStringLiteral("notion"), QStringLiteral("music"),  QStringLiteral("calendar"),
            QStringLiteral("system"), QStringLiteral("travel"), QStringLiteral("general")};
}

QStringList CategoryClassifier::validCategories(const SkillManager &skills)
{
    QStringList categories = builtInCategories();
    for (const Skill &skill : skills.enabledSkills()) {
        if (!skill.isBuiltIn)
            categories << skill.name.toLower();
    }
    return categories;
}

QString CategoryClassifier::classifierPrompt(const QStringList &candidates, const SkillManager &skills)
{
    QString prompt = QString::fromUtf8(kClassifierHead);
    for (const CandidateText &candidate : candidateTexts(candidates, skills)) {
        prompt += QStringLiteral("- ") + candidate.name + QStringLiteral(": ") + candidate.description;
        if (!candidate.examples.isEmpty())
            prompt += QStringLiteral(". Ex: ") + candidate.examples;
        prompt += QLatin1Char('\n');
    }
    return prompt + QString::fromUtf8(kClassifierTail);
}

QString CategoryClassifier::topicSwitchPrompt(const QStringList &candidates, const QString &currentCategory,
                                              const SkillManager &skills)
{
    QString prompt = QString::fromUtf8(kTopicSwitchOpening) + QLatin1Char('"') + currentCategory + QLatin1Char('"')
        + QString::fromUtf8(kTopicSwitchMiddle);
    for (const CandidateText &candidate : candidateTexts(candidates, skills)) {
        prompt += candidate.name + QString::fromUtf8(" — ") + candidate.description;
        if (!candidate.examples.isEmpty())
            prompt += QLatin1Char('\n') + candidate.examples;
        prompt += QLatin1Char('\n');
    }
    return prompt + QString::fromUtf8(kTopicSwitchGeneral) + QStringLiteral("\n\nCurrent agent: ") + currentCategory
        + QStringLiteral("\nNew message: ");
}

QString CategoryClassifier::cleanAnswer(const QString &answer)
{
    static const QRegularExpression notLetterOrSpace(QStringLiteral("[^a-z ]"));
    QString cleaned = answer.trimmed().toLower().remove(notLetterOrSpace);
    qsizetype start = 0;
    qsizetype end = cleaned.size();
    while (start < end && cleaned.at(start) == QLatin1Char(' '))
        ++start;
    while (end > start && cleaned.at(end - 1) == QLatin1Char(' '))
        --end;
    return cleaned.mid(start, end - start);
}

std::optional<QString> CategoryClassifier::matchCategory(const QString &answer, const QStringList &categories)
{
    const QString cleaned = cleanAnswer(answer);
    if (cleaned.isEmpty())
        return std::nullopt;
    // Checked first so that of two skills whose names differ only by a digit
    // or an accent ("notes", "notes 2"), the one named is the one chosen.
    if (const QString plain = plainAnswer(answer); categories.contains(plain))
        return plain;
    for (const QString &category : categories) {
        if (cleanAnswer(category) == cleaned)
            return category;
    }
    return std::nullopt;
}

QCoro::Task<QString> CategoryClassifier::classifyCategory(QString message) const
{
    const QString fallback = QString::fromLatin1(fallbackCategory);
    // Everything taken from this object is read before the keyring is asked.
    const QStringList candidates = SkillRouter::selectSkillCandidates(message, m_skills);
    const QString content = classifierPrompt(candidates, m_skills) + message;
    const QStringList categories = validCategories(m_skills);
    const int timeoutMs = int(m_timeout.count());
    QNetworkAccessManager &network = m_network;
    QCoro::Task<std::optional<QString>> reading = OpenAIClient::readKey(m_keychain, m_keyProvider);
    const std::optional<QString> key = co_await std::move(reading);
    if (!key || key->isEmpty()) {
        qCInfo(lcAgent) << "category: no OpenAI key, using" << fallback;
        co_return fallback;
    }

    const std::optional<QString> answer = co_await askModel(network, *key, content, timeoutMs);
    if (!answer)
        co_return fallback;
    const QString category = matchCategory(*answer, categories).value_or(fallback);
    qCDebug(lcAgent) << "category:" << category;
    co_return category;
}

QCoro::Task<QString> CategoryClassifier::checkTopicSwitch(QString message, QString currentCategory) const
{
    const QString same = QString::fromLatin1(sameCategory);
    // Everything taken from this object is read before the keyring is asked.
    const QStringList candidates = SkillRouter::selectSkillCandidates(message, m_skills);
    const QString content = topicSwitchPrompt(candidates, currentCategory, m_skills) + message;
    const QStringList categories = validCategories(m_skills);
    const int timeoutMs = int(m_timeout.count());
    QNetworkAccessManager &network = m_network;
    QCoro::Task<std::optional<QString>> reading = OpenAIClient::readKey(m_keychain, m_keyProvider);
    const std::optional<QString> key = co_await std::move(reading);
    if (!key || key->isEmpty()) {
        qCInfo(lcAgent) << "topic switch: no OpenAI key, staying";
        co_return same;
    }

    const std::optional<QString> answer = co_await askModel(network, *key, content, timeoutMs);
    if (!answer)
        co_return same;
    if (cleanAnswer(*answer) == QLatin1String("same"))
        co_return same;
    const QString category = matchCategory(*answer, categories).value_or(same);
    qCDebug(lcAgent) << "topic switch:" << category;
    co_return category;
}

QCoro::Task<std::optional<QString>> CategoryClassifier::askModel(QNetworkAccessManager &network, QString key,
                                                               QString content, int timeoutMs)
{
    QNetworkRequest request =
        OpenAIClient::request(QString::fromLatin1(path), key, std::chrono::milliseconds(timeoutMs));
    request.setRawHeader("Content-Type", "application/json");
    const QJsonObject body{
        {QStringLiteral("model"), QString::fromLatin1(model)},
        {QStringLiteral("messages"),
         QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), content}}}},
        {QStringLiteral("max_completion_tokens"), maxCompletionTokens},
        {QStringLiteral("temperature"), 0},
    };

    ReplyPtr reply(network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    co_await reply.get();

    // Whatever the status, only a chat completion's text counts: an error
    // answer has none and gives the fallback like a failed transfer.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        qCWarning(lcAgent) << "category request failed:" << reply->error();
        co_return std::nullopt;
    }
    const std::optional<QString> text = chatCompletionText(reply->readAll());
    if (!text)
        qCWarning(lcAgent) << "category request: no answer text, HTTP" << status.toInt();
    co_return text;
}
