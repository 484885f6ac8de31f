#include "agent/ConversationSummary.h"

#include "agent/AgentLog.h"
#include "agent/AgentProxyRequest.h"
#include "agent/AgentReplyStream.h"

#include "core/DatabaseManager.h"
#include "core/Endpoints.h"
#include "platform/network/NetworkAccess.h"
#include "core/TextExcerpt.h"
#include "core/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUuid>

#include <QCoro/QCoroNetworkReply>

namespace ConversationSummary {

QString summaryInstruction()
{
    return QStringLiteral("Resume cette conversation en 2-3 phrases. Garde uniquement les informations importantes "
                          "(decisions, preferences, evenements, actions effectuees). Pas de blabla, juste les faits."
                          "\n\nConversation:\n");
}

QString conversationText(const QList<ConversationMessage> &history)
{
    QStringList lines;
    for (const ConversationMessage &message : history) {
        if (message.role != ConversationMessage::Role::User && message.role != ConversationMessage::Role::Assistant)
            continue;
        lines << rawValue(message.role) + QStringLiteral(": ") + firstCharacters(message.content, messageExcerptLength);
    }
    return lines.join(QLatin1Char('\n'));
}

QString summaryFromAnswer(const QByteArray &body)
{
    // Stateless: a sequence cut off at the end is an error, not a wait for more.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        text.clear();
    QString summary;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const std::optional<QByteArray> payload = AgentReplyStream::payload(line.toUtf8());
        if (!payload)
            continue;
        if (*payload == "[DONE]")
            break;
        const QJsonDocument document = QJsonDocument::fromJson(*payload);
        if (!document.isObject())
            continue;
        const QJsonObject event = document.object();
        const QJsonValue type = event.value(QStringLiteral("type"));
        const QJsonValue content = event.value(QStringLiteral("content"));
        if (type.isString() && type.toString() == QLatin1String("message.output.delta") && content.isString())
            summary += content.toString();
    }
    return summary;
}

QString agentUserId(UserDefaults &defaults)
{
    const QString key = QString::fromLatin1(userIdKey);
    if (const std::optional<QString> stored = defaults.stringValue(key))
        return *stored;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    defaults.setValue(key, id);
    return id;
}

QCoro::Task<void> summarizeConversation(QList<ConversationMessage> history, Services services)
{
    const QString conversation = conversationText(history);
    if (conversation.isEmpty())
        co_return;

    const QUrl base = services.backendBase ? services.backendBase() : Endpoints::base(Endpoints::Service::Backend);
    const std::optional<QUrl> url = AgentProxyRequest::endpoint(base);
    if (!url) {
        qCWarning(lcAgent) << "summary: the backend address is not a URL";
        co_return;
    }
    UserDefaults &defaults = *services.defaults;
    QNetworkRequest request(*url);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("x-app-user-id", agentUserId(defaults).toUtf8());
    request.setTransferTimeout(int(services.timeout.count()));
    const QJsonObject body{
        {QStringLiteral("action"), QStringLiteral("start")},
        {QStringLiteral("inputs"), summaryInstruction() + conversation},
        {QStringLiteral("language"), QStringLiteral("fr")},
    };

    qCInfo(lcAgent) << "summary: requesting";
    ReplyPtr reply(services.network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() != QNetworkReply::NoError || status.toInt() != 200) {
        qCWarning(lcAgent) << "summary request failed:" << reply->error() << "HTTP" << status.toInt();
        co_return;
    }
    const QString summary = summaryFromAnswer(reply->readAll());
    if (summary.isEmpty()) {
        qCInfo(lcAgent) << "summary: the answer held no summary";
        co_return;
    }

    const QDateTime now = services.clock ? services.clock() : QDateTime::currentDateTime();
    const QString content = QLatin1Char('[') + now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
        + QStringLiteral("] ") + summary;
    try {
        Q_ASSERT(services.database);
        services.database->saveMemory(content, QString::fromLatin1(memoryCategory));
        qCInfo(lcAgent) << "summary: saved";
    } catch (const std::exception &e) {
        qCWarning(lcAgent) << "summary not saved:" << e.what();
    }
}

} // namespace ConversationSummary
