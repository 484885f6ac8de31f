#include "CloudTranscriptionError.h"

#include "Localization.h"

CloudTranscriptionError::CloudTranscriptionError(Kind kind, const QString &message, Text text)
    : m_kind(kind)
    , m_message(message)
    , m_text(text)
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

CloudTranscriptionError CloudTranscriptionError::missingKey()
{
    return CloudTranscriptionError(Kind::RequestFailed, QString(), Text::MissingKey);
}

CloudTranscriptionError CloudTranscriptionError::emptyRecording()
{
    return CloudTranscriptionError(Kind::RequestFailed, QString(), Text::EmptyRecording);
}

CloudTranscriptionError CloudTranscriptionError::keyringFailure(SecretStore::ReadStatus status)
{
    if (status == SecretStore::ReadStatus::Locked)
        return CloudTranscriptionError(Kind::KeyringLocked, QString());
    return CloudTranscriptionError(Kind::KeyringUnavailable, QString(),
                                   status == SecretStore::ReadStatus::Refused ? Text::KeyringRefused : Text::Given);
}

QString CloudTranscriptionError::description() const
{
    switch (m_kind) {
    case Kind::RequestFailed:
        switch (m_text) {
        case Text::MissingKey:
            return L(QStringLiteral("Clé OpenAI manquante. Saisissez-la dans Paramètres > API."),
                     QStringLiteral("OpenAI key missing. Enter it in Settings > API."));
        case Text::EmptyRecording:
            return L(QStringLiteral("Enregistrement vide. Reessaie."), QStringLiteral("Empty recording. Try again."));
        case Text::Given:
        case Text::KeyringRefused:
            break;
        }
        return m_message;
    case Kind::InvalidResponse:
        return L(QStringLiteral("Réponse invalide"), QStringLiteral("Invalid response"));
    case Kind::KeyringLocked:
        return L(QStringLiteral("Le trousseau est verrouillé : déverrouillez-le pour que Tarnel lise votre clé "
                                "OpenAI, puis recommencez."),
                 QStringLiteral("The keyring is locked: unlock it so that Tarnel can read your OpenAI key, "
                                "then try again."));
    case Kind::KeyringUnavailable:
        if (m_text == Text::KeyringRefused) {
            return L(QStringLiteral("Trousseau indisponible : il a refusé de donner la clé OpenAI."),
                     QStringLiteral("Keyring unavailable: it refused to hand out the OpenAI key."));
        }
        return L(QStringLiteral("Trousseau indisponible : aucun service de secrets ne répond dans cette session, "
                                "la clé OpenAI ne peut pas être lue."),
                 QStringLiteral("Keyring unavailable: no Secret Service answers in this session, so the OpenAI "
                                "key cannot be read."));
    }
    Q_UNREACHABLE();
}
