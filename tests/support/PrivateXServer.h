#pragma once

#include "SpawnedServer.h"

#include <QByteArray>
#include <QSize>

// An X server of a test's own (Xvfb, no window manager), for tests whose
// keyboard focus, key grabs and root-window properties must not meet those
// of the test executables running beside them. Start it before the
// application object; it stops with the object.
class PrivateXServer
{
public:
    // Starts Xvfb with one screen of `size` and points DISPLAY at it. False
    // when it did not come up.
    bool start(QSize size = QSize(1280, 800));
    QByteArray display() const { return m_display; }

private:
    SpawnedServer m_server;
    QByteArray m_display;
};

// The test group that runs on a private X server (and, where main() says
// so, a private session bus), and the environment variable through which
// its CTest entry asks for it.
inline constexpr const char *kPrivateDesktopGroup = "private-desktop";
// The group that runs under a window manager (see PrivateWindowManager) on
// a laptop-sized screen of its own.
inline constexpr const char *kWindowManagerGroup = "window-manager";
// The group that keeps Qt's offscreen screen and gets a session bus of its
// own: for classes that hold the notification server's name while the
// executables beside them post notifications on the shared bus.
inline constexpr const char *kPrivateBusGroup = "private-bus";
inline constexpr const char *kTestGroupVariable = "TARNEL_TEST_GROUP";
