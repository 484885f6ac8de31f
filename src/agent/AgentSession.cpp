#include "AgentSession.h"

#include "TTSManager.h"

namespace {

QPointer<AgentSession> g_current;

} // namespace

AgentSession::AgentSession(TTSManager *tts, std::chrono::milliseconds conversationExpiry, QObject *parent)
    : QObject(parent)
    , m_tts(tts ? tts : &TTSManager::shared())
{
    m_expiryTimer.setSingleShot(true);
    m_expiryTimer.setTimerType(Qt::PreciseTimer);
    m_expiryTimer.setInterval(conversationExpiry);
    connect(&m_expiryTimer, &QTimer::timeout, this, &AgentSession::expireConversation);
}

AgentSession::~AgentSession() = default;

AgentSession *AgentSession::current()
{
    return g_current;
}

void AgentSession::setState(AgentTurnState state)
{
    m_state = state;
    emit stateChanged();
    if (onStateChange)
        onStateChange(m_state);
}

void AgentSession::startSession()
{
    if (m_isActive)
        return;
    setActive(true);
    g_current = this;
    setState(AgentTurnState::Idle);
    m_expiryTimer.stop();
}

void AgentSession::endSession()
{
    setActive(false);
    if (g_current == this)
        g_current = nullptr;
    setState(AgentTurnState::Idle);
    if (m_tts)
        m_tts->stop();
    m_expiryTimer.start();
}

QCoro::Task<void> AgentSession::processUtterance(QString)
{
    co_return;
}

void AgentSession::setShouldStop(bool shouldStop)
{
    if (m_shouldStop == shouldStop)
        return;
    m_shouldStop = shouldStop;
    emit shouldStopChanged();
}

void AgentSession::expireConversation() {}

void AgentSession::setActive(bool active)
{
    if (m_isActive == active)
        return;
    m_isActive = active;
    emit isActiveChanged();
}
