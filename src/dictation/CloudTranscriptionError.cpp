#include "CloudTranscriptionError.h"

CloudTranscriptionError::CloudTranscriptionError(Kind kind, const QString &message)
    : m_kind(kind)
    , m_message(message)
{
}

CloudTranscriptionError CloudTranscriptionError::requestFailed(const QString &message)
{
    return CloudTranscriptionError(Kind::RequestFailed, message);
}

CloudTranscriptionError CloudTranscriptionError::invalidResponse()
{
    return CloudTranscriptionError(Kind::InvalidResponse, QString());
}

QString CloudTranscriptionError::description() const
{
    switch (m_kind) {
    case Kind::RequestFailed:
        return m_message;
    case Kind::InvalidResponse:
        return QStringLiteral("Réponse invalide");
    }
    Q_UNREACHABLE();
}
