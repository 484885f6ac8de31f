#include "PrivateSessionBus.h"

#include <QtGlobal>

bool PrivateSessionBus::start()
{
    const QByteArray address = m_daemon.start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=%fd"});
    if (address.isEmpty())
        return false;
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    return true;
}
