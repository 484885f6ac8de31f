#pragma once

#include "core/TarnelError.h"

#include <QString>

// A failure of the speech capture. Its description is shown to the user as
// is ("Audio error: <detail>").
class SpeechError : public TarnelError
{
public:
    enum class Kind { AudioEngineError };

    static SpeechError audioEngineError(const QString &detail) { return SpeechError(Kind::AudioEngineError, detail); }

    Kind kind() const { return m_kind; }
    QString detail() const { return m_detail; }
    QString description() const override;

private:
    SpeechError(Kind kind, const QString &detail)
        : m_kind(kind)
        , m_detail(detail)
    {
    }

    Kind m_kind;
    QString m_detail;
};
