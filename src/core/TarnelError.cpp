#include "core/TarnelError.h"

const char *TarnelError::what() const noexcept
{
    try {
        m_what = description().toUtf8();
    } catch (...) {
        return "TarnelError";
    }
    return m_what.constData();
}
