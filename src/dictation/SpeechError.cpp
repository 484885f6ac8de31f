#include "SpeechError.h"

#include "Localization.h"

QString SpeechError::description() const
{
    switch (m_kind) {
    case Kind::AudioEngineError:
        return L(QStringLiteral("error_audio")).replace(QLatin1String("%@"), m_detail);
    }
    return {};
}
