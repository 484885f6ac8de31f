#include "PrivateXServer.h"

#include <QtGlobal>

bool PrivateXServer::start(QSize size)
{
    const QByteArray screen = QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height()) + "x24";
    // The server writes its display number once it accepts clients.
    const QByteArray number =
        m_server.start({"Xvfb", "-displayfd", "%fd", "-screen", "0", screen, "-nolisten", "tcp"});
    if (number.isEmpty())
        return false;
    m_display = ':' + number;
    qputenv("DISPLAY", m_display);
    return true;
}
