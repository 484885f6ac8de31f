#pragma once

#include "core/TarnelError.h"

#include <QString>

// A failure reported by the system itself (the file system, the network, the
// JSON parser), passed on with the system's own message.
class SystemError : public TarnelError
{
public:
    enum class Kind {
        File,
        Network,
        Json,
    };

    SystemError(Kind kind, const QString &message);

    Kind kind() const { return m_kind; }
    QString description() const override { return m_message; }

private:
    Kind m_kind;
    QString m_message;
};
