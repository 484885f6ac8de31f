#include "agent/AgentReplyStream.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {

const QByteArray kDataPrefix = QByteArrayLiteral("data: ");
const QByteArray kDone = QByteArrayLiteral("[DONE]");

std::optional<QString> textMember(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// The item's id when the item is a function call that has one.
std::optional<QString> functionCallId(const QJsonObject &item)
{
    if (textMember(item, QStringLiteral("type")) != QStringLiteral("function_call"))
        return std::nullopt;
    return textMember(item, QStringLiteral("id"));
}

bool isAssistantMessage(const QJsonObject &item)
{
    const QJsonValue role = item.value(QStringLiteral("role"));
    return role.isString() && role.toString() == QLatin1String("assistant");
}

} // namespace

AgentReplyStream::AgentReplyStream(QList<QJsonObject> &conversation)
    : m_conversation(conversation)
{
}

std::optional<QByteArray> AgentReplyStream::payload(QByteArray line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    if (!line.startsWith(kDataPrefix))
        return std::nullopt;
    return line.mid(kDataPrefix.size());
}

void AgentReplyStream::feed(const QByteArray &bytes)
{
    if (m_done)
        return;
    m_buffer += bytes;
    qsizetype start = 0;
    while (!m_done) {
        const qsizetype end = m_buffer.indexOf('\n', start);
        if (end < 0)
            break;
        handleLine(m_buffer.mid(start, end - start));
        start = end + 1;
    }
    if (m_done)
        m_buffer.clear();
    else
        m_buffer.remove(0, start);
}

void AgentReplyStream::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (!m_done && !m_buffer.isEmpty())
        handleLine(m_buffer);
    m_buffer.clear();
    m_done = true;
    // A reply that ended without "response.completed" still leaves its text
    // in the conversation, once.
    if (!m_replyText.isEmpty() && m_pending.isEmpty()
        && (m_conversation.isEmpty() || !isAssistantMessage(m_conversation.constLast())))
        storeReplyText();
}

void AgentReplyStream::handleLine(const QByteArray &line)
{
    const std::optional<QByteArray> data = payload(line);
    if (!data)
        return;
    if (*data == kDone) {
        m_done = true;
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    handleEvent(document.object());
}

void AgentReplyStream::handleEvent(const QJsonObject &event)
{
    const std::optional<QString> type = textMember(event, QStringLiteral("type"));
    if (!type)
        return;

    if (*type == QLatin1String("response.output_text.delta")) {
        const std::optional<QString> delta = textMember(event, QStringLiteral("delta"));
        if (!delta || delta->isEmpty())
            return;
        m_replyText += *delta;
        m_events.append(AgentEvent::textDelta(*delta));
    } else if (*type == QLatin1String("response.output_item.added")) {
        const QJsonObject item = event.value(QStringLiteral("item")).toObject();
        const std::optional<QString> id = functionCallId(item);
        if (!id)
            return;
        m_pending.insert(*id, PendingCall{*id, textMember(item, QStringLiteral("call_id")).value_or(*id),
                                          textMember(item, QStringLiteral("name")).value_or(QString()), QString()});
        m_lastItemId = *id;
    } else if (*type == QLatin1String("response.function_call_arguments.delta")) {
        const std::optional<QString> delta = textMember(event, QStringLiteral("delta"));
        if (!delta)
            return;
        const std::optional<QString> target = textMember(event, QStringLiteral("item_id")).has_value()
            ? textMember(event, QStringLiteral("item_id"))
            : m_lastItemId;
        if (!target)
            return;
        const auto call = m_pending.find(*target);
        if (call != m_pending.end())
            call->arguments += *delta;
    } else if (*type == QLatin1String("response.output_item.done")) {
        const QJsonObject item = event.value(QStringLiteral("item")).toObject();
        const std::optional<QString> id = functionCallId(item);
        if (!id)
            return;
        const auto call = m_pending.constFind(*id);
        if (call == m_pending.cend())
            return;
        // Arguments that are not a JSON object reach the tool as none at all;
        // the stored item keeps the text as the model wrote it.
        const QJsonDocument arguments = QJsonDocument::fromJson(call->arguments.toUtf8());
        m_events.append(AgentEvent::functionCall(call->itemId, call->name, arguments.object(), call->callId));
        m_conversation.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("function_call")},
                                          {QStringLiteral("id"), call->itemId},
                                          {QStringLiteral("call_id"), call->callId},
                                          {QStringLiteral("name"), call->name},
                                          {QStringLiteral("arguments"), call->arguments}});
    } else if (*type == QLatin1String("response.completed")) {
        if (!m_replyText.isEmpty() && m_pending.isEmpty())
            storeReplyText();
    }
}

void AgentReplyStream::storeReplyText()
{
    m_conversation.append(
        QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), m_replyText}});
}
