/*
 * Builds the fake backend's streamed replies and the JSON items the tests expect, and renders
 * received events as lines. The small SSE builders each make one event. textReply and callReply
 * put those events in the order a full reply uses, ending with completed() and done(). describe()
 * turns what the client parsed back into strings for comparison. userItem, assistantItem, callItem
 * and outputItem build the conversation entries a request is expected to carry.
 */
#pragma once

#include "agent/AgentEvent.h"
#include "FakeHttpServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>

// The agent-proxy function's path, where the tests' fake backend answers.
inline const QString agentProxyPath = QStringLiteral("/functions/v1/agent-proxy");

// Events as short lines, so a failed comparison shows what differs:
// "text:<delta>", "call:<id> <name> <arguments JSON> <call id>", "limited:<text>".
inline QStringList describe(const QList<AgentEvent> &events)
{
    QStringList lines;
    for (const AgentEvent &event : events) {
        // Events of any other kind give no line, so they never show in a comparison.
        if (const auto *text = event.asTextDelta())
            lines << QStringLiteral("text:") + text->text;
        else if (const auto *call = event.asFunctionCall())
            lines << QStringLiteral("call:%1 %2 %3 %4")
                         .arg(call->id, call->name,
                              QString::fromUtf8(QJsonDocument(call->arguments).toJson(QJsonDocument::Compact)),
                              call->toolCallId);
        else if (const auto *limited = event.asRateLimited())
            lines << QStringLiteral("limited:") + limited->message;
    }
    return lines;
}

// One "data: " line of a reply stream.
inline FakeHttpServer::SseEvent sse(const QJsonObject &payload)
{
    // Compact JSON keeps each payload on one line, as a single data line needs.
    return FakeHttpServer::SseEvent::data(QJsonDocument(payload).toJson(QJsonDocument::Compact));
}

inline FakeHttpServer::SseEvent textDelta(const QString &delta)
{
    return sse({{"type", "response.output_text.delta"}, {"delta", delta}});
}

inline FakeHttpServer::SseEvent callAdded(const QString &itemId, const QString &name, const QString &callId)
{
    return sse({{"type", "response.output_item.added"},
                {"item", QJsonObject{{"type", "function_call"}, {"id", itemId}, {"name", name}, {"call_id", callId}}}});
}

inline FakeHttpServer::SseEvent argumentsDelta(const QString &delta, const QString &itemId = {})
{
    QJsonObject payload{{"type", "response.function_call_arguments.delta"}, {"delta", delta}};
    // With an empty item id the key is left out, so a delta that names no item can be sent.
    if (!itemId.isEmpty())
        payload.insert("item_id", itemId);
    return sse(payload);
}

inline FakeHttpServer::SseEvent callDone(const QString &itemId)
{
    return sse({{"type", "response.output_item.done"},
                {"item", QJsonObject{{"type", "function_call"}, {"id", itemId}}}});
}

inline FakeHttpServer::SseEvent completed()
{
    return sse({{"type", "response.completed"}});
}

// The same event, sent `delayMs` after the previous one.
inline FakeHttpServer::SseEvent later(FakeHttpServer::SseEvent event, int delayMs)
{
    // The event is taken by value, so only the returned copy carries the delay.
    event.delayMs = delayMs;
    return event;
}

inline FakeHttpServer::SseEvent done()
{
    // The closing marker is not JSON, so it is written raw instead of through sse().
    return FakeHttpServer::SseEvent::raw("data: [DONE]\n\n");
}

// A plain text reply, as the backend streams it.
inline FakeHttpServer::Response textReply(const QString &text)
{
    return FakeHttpServer::Response::eventStream({textDelta(text), completed(), done()});
}

// A reply asking for one call.
inline FakeHttpServer::Response callReply(const QString &itemId, const QString &name, const QString &callId,
                                          const QString &arguments)
{
    // The arguments come as one delta tied to the item, between the item being added and being
    // done. For example, callReply("i1", "f", "c1", "{}") streams added i1, a delta "{}" for i1,
    // done i1, completed, then [DONE].
    return FakeHttpServer::Response::eventStream(
        {callAdded(itemId, name, callId), argumentsDelta(arguments, itemId), callDone(itemId), completed(), done()});
}

inline QJsonObject userItem(const QString &text)
{
    return {{"role", "user"}, {"content", text}};
}

inline QJsonObject assistantItem(const QString &text)
{
    return {{"role", "assistant"}, {"content", text}};
}

inline QJsonObject callItem(const QString &itemId, const QString &callId, const QString &name, const QString &arguments)
{
    // A call as the conversation history carries it, with the whole arguments string in one field
    // instead of streamed pieces.
    return {{"type", "function_call"}, {"id", itemId}, {"call_id", callId}, {"name", name}, {"arguments", arguments}};
}

inline QJsonObject outputItem(const QString &callId, const QString &output)
{
    return {{"type", "function_call_output"}, {"call_id", callId}, {"output", output}};
}
