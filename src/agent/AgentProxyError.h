#pragma once

#include "core/TarnelError.h"

#include <QString>

// The failures of an agent-proxy request that our own checks or the
// backend's status decide. Transport failures come as SystemError instead.
// The texts are spoken or shown to the user as they are.
class AgentProxyError : public TarnelError
{
public:
    enum class Kind {
        HttpError, // a status other than 200, 401 and 429
        InvalidResponse, // the answer is not an HTTP answer
        NoConversation, // tool results while no conversation is under way
        NoAPIKey, // no OpenAI key stored
        InvalidURL, // the backend's base address does not form a URL
    };

    static AgentProxyError httpError(int status);
    static AgentProxyError invalidResponse();
    static AgentProxyError noConversation();
    static AgentProxyError noAPIKey();
    static AgentProxyError invalidURL();

    Kind kind() const { return m_kind; }
    int status() const { return m_status; } // HttpError only
    QString description() const override;

private:
    AgentProxyError(Kind kind, int status = 0);

    Kind m_kind;
    int m_status;
};
