#pragma once

#include <QImage>
#include <QProcess>
#include <QRect>

// A window manager (openbox, without a compositor) on the test's own X
// server, for checks of what users see: frames, placement, and windows
// drawn by the X server as it shows them. Start it after the application
// object; it stops with the object.
class PrivateWindowManager
{
public:
    ~PrivateWindowManager();

    // Starts openbox on $DISPLAY and waits until it manages the screen.
    bool start();

private:
    QProcess m_process;
};

// What the X server shows on the screen, as opposed to what a window
// renders for itself.
namespace ScreenPixels {

// The screen's pixels inside `area` (screen coordinates).
QImage grab(const QRect &area);

// The screen inside `area` as a screenshot tool reads it: `xwd -root`,
// which reads each window through its own colormap and so can differ from
// the screen's pixels. Null when xwd is missing or its picture is not one
// this reads (24-bit true colour at 32 bits a pixel).
QImage dumped(const QRect &area);

// How many different colours `image` holds: a drawn dialog has many (its
// text is smoothed), a window the server never got pixels for has one.
int distinctColours(const QImage &image);

// The share (0 to 1) of pixels of `image` that are exactly `colour`.
double shareOf(const QImage &image, QRgb colour);

} // namespace ScreenPixels
