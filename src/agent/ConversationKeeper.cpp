#include "agent/ConversationKeeper.h"

#include "agent/AgentLog.h"
#include "agent/AgentProxy.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

ConversationKeeper::ConversationKeeper(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{
    Q_ASSERT(m_parts.proxy);
    m_expiry.setSingleShot(true);
    m_expiry.setTimerType(Qt::CoarseTimer);
    connect(&m_expiry, &QTimer::timeout, this, &ConversationKeeper::expire);
}

AgentProxy &ConversationKeeper::proxy() const
{
    return *m_parts.proxy;
}

void ConversationKeeper::keep(QList<ConversationMessage> record, std::chrono::milliseconds after)
{
    m_record = std::move(record);
    m_expiry.start(after);
}

QList<ConversationMessage> ConversationKeeper::resume()
{
    m_expiry.stop();
    if (proxy().conversationMessages().isEmpty())
        m_record.clear();
    return m_record;
}

void ConversationKeeper::expire()
{
    m_expiry.stop();
    const auto userMessages = std::count_if(m_record.cbegin(), m_record.cend(), [](const ConversationMessage &m) {
        return m.role == ConversationMessage::Role::User;
    });
    qCInfo(lcAgent) << "conversation expired;" << userMessages << "user messages";
    if (userMessages >= summaryMinimumUserMessages && m_parts.summarize)
        m_parts.summarize(m_record);
    m_record.clear();
    // The user context stays: it is rebuilt at the next session start.
    proxy().clearConversation();
    emit expired();
}
