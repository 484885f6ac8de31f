#pragma once

#include "platform/desktop/SecretStore.h"
#include "core/TarnelError.h"

#include <QString>

// The failures of a transcription that the service or our own checks decide.
// Texts are given in the language in force when description() is called.
class CloudTranscriptionError : public TarnelError
{
public:
    enum class Kind {
        RequestFailed, // carries the text to show
        InvalidResponse,
        // The keyring holds a key but would not hand it out (locked, or it
        // answered with an error), or no keyring answers at all.
        KeyringLocked,
        KeyringUnavailable,
    };

    static CloudTranscriptionError requestFailed(const QString &message);
    static CloudTranscriptionError invalidResponse();
    // No key is stored: says so, and where to enter one.
    static CloudTranscriptionError missingKey();
    static CloudTranscriptionError emptyRecording();
    // For a keyring read that did not find the key for any reason other than
    // its absence.
    static CloudTranscriptionError keyringFailure(SecretStore::ReadStatus status);

    Kind kind() const { return m_kind; }
    // The settings' API tab is the way out of this one.
    bool isMissingKey() const { return m_text == Text::MissingKey; }
    QString description() const override;

private:
    enum class Text { Given, MissingKey, EmptyRecording, KeyringRefused };

    CloudTranscriptionError(Kind kind, const QString &message, Text text = Text::Given);

    Kind m_kind;
    QString m_message;
    Text m_text;
};
