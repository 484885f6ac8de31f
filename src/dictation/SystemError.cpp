#include "dictation/SystemError.h"

SystemError::SystemError(Kind kind, const QString &message)
    : m_kind(kind)
    , m_message(message)
{
}
