#include "skills/AISkillCreatorViewModel.h"

#include "platform/network/NetworkAccess.h"

#include "core/Localization.h"
#include "core/OpenAIClient.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTextBoundaryFinder>

#include <QCoro/QCoroNetworkReply>

#include <memory>

namespace {

// Read when a failure is shown, so it follows the language in force.
QString errorPrefix()
{
    return L(QStringLiteral("skill_creator_error_prefix"));
}

QString resourceText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// True when the server answered with a status, whatever it was: the body of
// an error status is read like any other. False for a failure of the
// transfer itself (no connection, time-out, abort, broken reply).
bool serverAnswered(const QNetworkReply &reply)
{
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    const int error = reply.error();
    return error == QNetworkReply::NoError
        || (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || error == QNetworkReply::ProtocolInvalidOperationError
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

bool isSpaceOrTab(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

qsizetype characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// The member as a list when it is an array of strings only; any other value
// counts as missing.
QStringList stringList(const QJsonValue &value)
{
    QStringList list;
    if (!value.isArray())
        return list;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isString())
            return {};
        list.append(element.toString());
    }
    return list;
}

QString stringOr(const QJsonValue &value, const QString &fallback)
{
    return value.isString() ? value.toString() : fallback;
}

// choices[0].message.content of a chat-completions reply.
std::optional<QString> answerText(const QJsonDocument &reply)
{
    if (!reply.isObject())
        return std::nullopt;
    const QJsonValue choices = reply.object().value(QStringLiteral("choices"));
    if (!choices.isArray() || choices.toArray().isEmpty())
        return std::nullopt;
    const QJsonValue first = choices.toArray().first();
    if (!first.isObject())
        return std::nullopt;
    const QJsonValue message = first.toObject().value(QStringLiteral("message"));
    if (!message.isObject())
        return std::nullopt;
    const QJsonValue content = message.toObject().value(QStringLiteral("content"));
    if (!content.isString())
        return std::nullopt;
    return content.toString();
}

// Models often wrap JSON in a Markdown fence despite being told not to.
QString cleanAnswer(const QString &text)
{
    QString cleaned = text.trimmed();
    cleaned.remove(QStringLiteral("```json"));
    cleaned.remove(QStringLiteral("```"));
    return cleaned.trimmed();
}

} // namespace

AISkillCreatorViewModel::AISkillCreatorViewModel(QNetworkAccessManager &network, KeychainHelper &keychain, OnDone onDone,
                                                 KeyProvider readKey,
                                                 int timeoutMs, QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_onDone(std::move(onDone))
    , m_keychain(keychain)
    , m_readKey(std::move(readKey))
    , m_timeoutMs(timeoutMs)
{
}

QString AISkillCreatorViewModel::promptHead()
{
    static const QString text = resourceText(QStringLiteral(":/Tarnel/Skills/generator/prompt_head.txt"));
    return text;
}

QString AISkillCreatorViewModel::promptTail()
{
    static const QString text = resourceText(QStringLiteral(":/Tarnel/Skills/generator/prompt_tail.txt"));
    return text;
}

void AISkillCreatorViewModel::setDescription(const QString &description)
{
    if (description == m_description)
        return;
    const bool couldGenerate = canGenerate();
    m_description = description;
    emit descriptionChanged();
    if (canGenerate() != couldGenerate)
        emit canGenerateChanged();
}

bool AISkillCreatorViewModel::canGenerate() const
{
    if (m_isGenerating)
        return false;
    for (const QChar c : m_description) {
        if (!isSpaceOrTab(c))
            return true;
    }
    return false;
}

void AISkillCreatorViewModel::setGenerating(bool generating)
{
    if (generating == m_isGenerating)
        return;
    const bool couldGenerate = canGenerate();
    m_isGenerating = generating;
    emit isGeneratingChanged();
    if (canGenerate() != couldGenerate)
        emit canGenerateChanged();
}

void AISkillCreatorViewModel::setError(const QString &error)
{
    if (error == m_error)
        return;
    m_error = error;
    emit errorChanged();
}

void AISkillCreatorViewModel::fail(const QString &error)
{
    setError(error);
    setGenerating(false);
}

void AISkillCreatorViewModel::generateClicked()
{
    if (!canGenerate())
        return;
    setGenerating(true);
    setError(QString());
    generate();
}

void AISkillCreatorViewModel::close()
{
    if (m_onDone)
        m_onDone(std::nullopt);
}

QCoro::Task<> AISkillCreatorViewModel::generate()
{
    const QPointer<AISkillCreatorViewModel> self(this);

    // The description exactly as typed, as it is now: later edits do not
    // reach this request.
    const QString prompt = promptHead() + m_description + promptTail();

    QCoro::Task<std::optional<QString>> reading = OpenAIClient::readKey(m_keychain, m_readKey);
    const std::optional<QString> key = co_await std::move(reading);
    if (!self)
        co_return;
    if (!key || key->isEmpty()) {
        fail(L(QStringLiteral("api_key_error")));
        co_return;
    }

    QNetworkRequest request = OpenAIClient::request(QStringLiteral("/v1/chat/completions"), *key,
                                                    std::chrono::milliseconds(m_timeoutMs));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QJsonObject body{
        {QStringLiteral("model"), QStringLiteral("gpt-5.4-nano")},
        {QStringLiteral("messages"),
         QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                {QStringLiteral("content"), prompt}}}},
        {QStringLiteral("max_completion_tokens"), 1500},
        {QStringLiteral("temperature"), 0.7},
    };

    const ReplyPtr reply(
        m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    co_await reply.get();
    if (!self)
        co_return;

    if (!serverAnswered(*reply)) {
        fail(errorPrefix() + reply->errorString());
        co_return;
    }

    QJsonParseError parseError;
    const QJsonDocument replyDocument = QJsonDocument::fromJson(reply->readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        fail(errorPrefix() + parseError.errorString());
        co_return;
    }
    const std::optional<QString> answer = answerText(replyDocument);
    if (!answer) {
        fail(L(QStringLiteral("skill_creator_generation_error")));
        co_return;
    }

    const QJsonDocument skillDocument = QJsonDocument::fromJson(cleanAnswer(*answer).toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        fail(errorPrefix() + parseError.errorString());
        co_return;
    }
    if (!skillDocument.isObject()) {
        fail(L(QStringLiteral("skill_creator_format_error")));
        co_return;
    }

    const QJsonObject fields = skillDocument.object();
    const QString skillPrompt = stringOr(fields.value(QStringLiteral("prompt")), QString());
    if (characterCount(skillPrompt) < 200) {
        fail(L(QStringLiteral("skills_ai_too_short")));
        co_return;
    }

    Skill skill = Skill::makeNew();
    skill.prompt = skillPrompt;
    skill.name = stringOr(fields.value(QStringLiteral("name")), QStringLiteral("Skill"));
    skill.icon = stringOr(fields.value(QStringLiteral("icon")), QStringLiteral("⭐"));
    skill.toolGroups = stringList(fields.value(QStringLiteral("toolGroups")));
    skill.keywords = stringOr(fields.value(QStringLiteral("keywords")), QString());
    skill.examples = stringList(fields.value(QStringLiteral("examples")));
    // The page takes it from here (closing the sheet, opening the editor);
    // this object's state stays as it is.
    if (m_onDone)
        m_onDone(skill);
}
