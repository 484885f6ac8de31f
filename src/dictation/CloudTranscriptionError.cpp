/*
 * Builds transcription errors from a kind, an optional message and a private text tag, and turns
 * them into user-facing strings on demand. The factories choose the kind and tag. description()
 * picks a localised string by kind, and by tag for RequestFailed and KeyringUnavailable, so the
 * text follows the language in force when it is called.
 */
#include "dictation/CloudTranscriptionError.h"

#include "core/Localization.h"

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
    // missingKey and emptyRecording share RequestFailed with an empty message; only the tag
    // selects their text and lets isMissingKey() tell them apart.
    return CloudTranscriptionError(Kind::RequestFailed, QString(), Text::MissingKey);
}

CloudTranscriptionError CloudTranscriptionError::emptyRecording()
{
    return CloudTranscriptionError(Kind::RequestFailed, QString(), Text::EmptyRecording);
}

CloudTranscriptionError CloudTranscriptionError::keyringFailure(SecretStore::ReadStatus status)
{
    // Locked gets its own kind. Refused and every other status map to KeyringUnavailable, with
    // Refused tagged for its own text.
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
            return L(QStringLiteral("transcription_key_missing"));
        case Text::EmptyRecording:
            return L(QStringLiteral("transcription_empty_recording"));
        case Text::Given:
        case Text::KeyringRefused:
            break;
        }
        // With the Given tag, the message stored by requestFailed() is shown, for example
        // "Transcription HTTP 500".
        return m_message;
    case Kind::InvalidResponse:
        return L(QStringLiteral("transcription_invalid_response"));
    case Kind::KeyringLocked:
        return L(QStringLiteral("transcription_keyring_locked"));
    case Kind::KeyringUnavailable:
        if (m_text == Text::KeyringRefused) {
            return L(QStringLiteral("transcription_keyring_refused"));
        }
        return L(QStringLiteral("transcription_keyring_absent"));
    }
    Q_UNREACHABLE();
}
