#pragma once

#include "TarnelError.h"

#include <QString>

// The failures of a transcription that the service or our own checks decide.
class CloudTranscriptionError : public TarnelError
{
public:
    enum class Kind {
        RequestFailed, // carries the text to show
        InvalidResponse,
    };

    static CloudTranscriptionError requestFailed(const QString &message);
    static CloudTranscriptionError invalidResponse();

    Kind kind() const { return m_kind; }
    QString description() const override;

private:
    CloudTranscriptionError(Kind kind, const QString &message);

    Kind m_kind;
    QString m_message;
};
