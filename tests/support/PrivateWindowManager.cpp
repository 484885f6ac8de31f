#include "PrivateWindowManager.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// A window manager announces itself with _NET_SUPPORTING_WM_CHECK on the
// root window once it manages the screen.
bool windowManagerRuns()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *data = nullptr;
    const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &remaining, &data) == Success
                    && count == 1;
    if (data)
        XFree(data);
    XCloseDisplay(display);
    return found;
}

} // namespace

PrivateWindowManager::~PrivateWindowManager()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        m_process.waitForFinished();
    }
}

bool PrivateWindowManager::start()
{
    // No session manager, and the defaults of its own configuration.
    m_process.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_process.waitForStarted())
        return false;
    return QTest::qWaitFor([] { return windowManagerRuns(); }, 10000);
}

namespace ScreenPixels {

QImage grab(const QRect &area)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    // Window 0 is the root: the screen as the server composes it.
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

int distinctColours(const QImage &image)
{
    QSet<QRgb> colours;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            colours.insert(line[x] | 0xff000000u);
    }
    return int(colours.size());
}

double shareOf(const QImage &image, QRgb colour)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    qint64 matching = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            matching += (line[x] | 0xff000000u) == (colour | 0xff000000u);
    }
    const qint64 all = qint64(rgb.width()) * rgb.height();
    return all ? double(matching) / double(all) : 0;
}

} // namespace ScreenPixels
