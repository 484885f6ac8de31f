#include "PrivateWindowManager.h"

#include <QGuiApplication>
#include <QProcess>
#include <QtEndian>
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

QImage dumped(const QRect &area)
{
    QProcess xwd;
    xwd.start(QStringLiteral("xwd"), {QStringLiteral("-root"), QStringLiteral("-silent")});
    if (!xwd.waitForFinished(30000) || xwd.exitCode() != 0) {
        qWarning() << "xwd did not run:" << xwd.errorString() << xwd.readAllStandardError();
        return {};
    }
    const QByteArray file = xwd.readAllStandardOutput();
    // The header: 25 big-endian 32-bit fields, then the window's name.
    enum Field { HeaderSize, Version, Format, Depth, Width, Height, XOffset, ByteOrder, BitmapUnit, BitOrder, Pad,
                 BitsPerPixel, BytesPerLine, VisualClass, RedMask, GreenMask, BlueMask, BitsPerRgb, ColormapEntries,
                 Colours, FieldCount };
    if (file.size() < FieldCount * 4)
        return {};
    const auto field = [&file](int index) { return qFromBigEndian<quint32>(file.constData() + 4 * index); };
    const quint32 width = field(Width), height = field(Height), bytesPerLine = field(BytesPerLine);
    // 32 bits a pixel when it reads the screen at once; 24 when it puts the
    // picture together window by window.
    const int bytesPerPixel = int(field(BitsPerPixel)) / 8;
    if (field(Version) != 7 || field(Depth) != 24 || (bytesPerPixel != 3 && bytesPerPixel != 4)
        || field(RedMask) != 0xff0000 || field(GreenMask) != 0xff00 || field(BlueMask) != 0xff
        || bytesPerLine < width * bytesPerPixel) {
        qWarning() << "xwd wrote a picture of an unexpected kind";
        return {};
    }
    const qint64 start = qint64(field(HeaderSize)) + 12 * qint64(field(Colours)); // each colour: 12 bytes
    if (file.size() < start + qint64(bytesPerLine) * height)
        return {};
    QImage screen(int(width), int(height), QImage::Format_RGB32);
    const bool littleEndian = field(ByteOrder) == 0;
    for (quint32 y = 0; y < height; ++y) {
        const char *line = file.constData() + start + qint64(bytesPerLine) * y;
        auto *out = reinterpret_cast<QRgb *>(screen.scanLine(int(y)));
        for (quint32 x = 0; x < width; ++x) {
            const auto *bytes = reinterpret_cast<const uchar *>(line + bytesPerPixel * x);
            quint32 pixel = 0;
            for (int i = 0; i < bytesPerPixel; ++i) {
                const int shift = 8 * (littleEndian ? i : bytesPerPixel - 1 - i);
                pixel |= quint32(bytes[i]) << shift;
            }
            out[x] = 0xff000000u | (pixel & 0xffffffu);
        }
    }
    return screen.copy(area);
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
