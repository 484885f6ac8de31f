#pragma once

#include "agent/ConversationMessage.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

class AgentProxy;

// Keeps the conversation between agent-mode sessions and forgets it once it
// has lain unused for a while. Agent mode releases its session as soon as it
// stops, so the expiry cannot live with the session: it lives here, for the
// whole run, and on expiry summarises a long enough conversation into a
// memory and clears the proxy client's conversation and category, so the
// next session begins a fresh one. A session started before the expiry
// carries on the kept record. Main thread only.
class ConversationKeeper : public QObject
{
    Q_OBJECT
public:
    // Called with a copy of the record on expiry; the summary runs on its own.
    using Summarizer = std::function<void(QList<ConversationMessage> record)>;

    // A record needs this many user messages to be summarised.
    static constexpr int summaryMinimumUserMessages = 5;

    // The proxy client whose conversation is kept (required), and what
    // summarises an expired record (nothing when empty).
    struct Parts
    {
        AgentProxy *proxy = nullptr;
        Summarizer summarize;
    };

    explicit ConversationKeeper(Parts parts, QObject *parent = nullptr);

    // A session ended with `record`: keep it, and forget the conversation
    // `after` from now unless a session starts first. Ending again restarts
    // the wait.
    void keep(QList<ConversationMessage> record, std::chrono::milliseconds after);
    // A session starts: a pending expiry is cancelled. The kept record when
    // the proxy client's conversation goes on; empty when it does not.
    QList<ConversationMessage> resume();

    bool isExpiryPending() const { return m_expiry.isActive(); }
    const QList<ConversationMessage> &record() const { return m_record; }

    // Forgets the conversation now, as the expiry does.
    void expire();

signals:
    // The conversation was forgotten; an ended session still around clears
    // its own record too.
    void expired();

private:
    AgentProxy &proxy() const;

    Parts m_parts;
    QList<ConversationMessage> m_record;
    QTimer m_expiry;
};
