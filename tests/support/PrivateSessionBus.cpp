#include "PrivateSessionBus.h"

#include <QFile>
#include <QtGlobal>

bool PrivateSessionBus::start()
{
    if (!m_runtime.isValid())
        return false;
    const QByteArray runtime = "XDG_RUNTIME_DIR=" + QFile::encodeName(m_runtime.path());
    const QByteArray address = m_daemon.start(
        {"env", runtime, "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=%fd"});
    if (address.isEmpty())
        return false;
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    return true;
}
