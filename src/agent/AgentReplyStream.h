#pragma once

#include "agent/AgentEvent.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// Reads the body of one agent-proxy reply: server-sent-event lines whose
// payloads are streaming events of the model ("response.output_text.delta",
// "response.output_item.added", "response.function_call_arguments.delta",
// "response.output_item.done", "response.completed"). It turns them into
// AgentEvents and, as it goes, stores the reply's items in the conversation
// it was given: each function call when it completes, and the reply's text
// when the reply started no call.
//
// Only lines beginning "data: " count; "[DONE]" ends the reply; a malformed
// line, a payload that is not a JSON object, an unknown type or an event for
// a call that never started is skipped. Lines are cut at line feeds, a
// carriage return before one is dropped. Items stored before a failure of
// the transfer stay stored.
class AgentReplyStream
{
public:
    // `conversation` is the proxy client's stored list of wire items; it
    // must outlive the reader.
    explicit AgentReplyStream(QList<QJsonObject> &conversation);

    // Feeds bytes as they arrive, in any pieces. Bytes after "[DONE]" are
    // ignored.
    void feed(const QByteArray &bytes);
    // Handles a last line without line feed and stores the reply's text if
    // no "response.completed" did. Call once, when the body has ended.
    void finish();

    bool isDone() const { return m_done; }
    // The events so far, in reply order.
    const QList<AgentEvent> &events() const { return m_events; }

    // The text after "data: ", or nothing when the line is not an event line.
    static std::optional<QByteArray> payload(QByteArray line);

private:
    struct PendingCall
    {
        QString itemId;
        QString callId;
        QString name;
        QString arguments;
    };

    void handleLine(const QByteArray &line);
    void handleEvent(const QJsonObject &event);
    void storeReplyText();

    QList<QJsonObject> &m_conversation;
    QByteArray m_buffer; // a line not complete yet
    QString m_replyText;
    QList<AgentEvent> m_events;
    // Kept until the reply ends: a call that started stays "pending" even
    // once complete, which is what keeps a mixed reply's text out of the
    // conversation.
    QHash<QString, PendingCall> m_pending;
    std::optional<QString> m_lastItemId;
    bool m_done = false;
    bool m_finished = false;
};
