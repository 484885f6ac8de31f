#include "PrivateXServer.h"

#include <QtGlobal>

bool PrivateXServer::start()
{
    // The server writes its display number once it accepts clients.
    const QByteArray number =
        m_server.start({"Xvfb", "-displayfd", "%fd", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    if (number.isEmpty())
        return false;
    m_display = ':' + number;
    qputenv("DISPLAY", m_display);
    return true;
}
