#include "agent/AgentProxyError.h"

AgentProxyError::AgentProxyError(Kind kind, int status)
    : m_kind(kind)
    , m_status(status)
{
}

AgentProxyError AgentProxyError::httpError(int status)
{
    return AgentProxyError(Kind::HttpError, status);
}

AgentProxyError AgentProxyError::invalidResponse()
{
    return AgentProxyError(Kind::InvalidResponse);
}

AgentProxyError AgentProxyError::noConversation()
{
    return AgentProxyError(Kind::NoConversation);
}

AgentProxyError AgentProxyError::noAPIKey()
{
    return AgentProxyError(Kind::NoAPIKey);
}

AgentProxyError AgentProxyError::invalidURL()
{
    return AgentProxyError(Kind::InvalidURL);
}

QString AgentProxyError::description() const
{
    switch (m_kind) {
    case Kind::HttpError:
        return QStringLiteral("Erreur serveur (%1)").arg(m_status);
    case Kind::InvalidResponse:
        return QStringLiteral("Reponse invalide");
    case Kind::NoConversation:
        return QStringLiteral("Pas de conversation active");
    case Kind::NoAPIKey:
        return QStringLiteral("Cle OpenAI manquante. Configure-la dans les reglages.");
    case Kind::InvalidURL:
        return QStringLiteral("Adresse du service invalide");
    }
    Q_UNREACHABLE();
}
