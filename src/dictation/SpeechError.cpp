#include "dictation/SpeechError.h"

#include "core/Localization.h"

QString SpeechError::description() const
{
    switch (m_kind) {
    case Kind::AudioEngineError:
        return L(QStringLiteral("error_audio")).arg(m_detail);
    }
    return {};
}
