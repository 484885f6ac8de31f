#pragma once

// What kind of graphical session Tarnel runs in.
namespace DesktopSession {

// A Wayland session (WAYLAND_DISPLAY set, or XDG_SESSION_TYPE "wayland"):
// there, X11 clients reach neither the keys typed in other applications nor
// their windows, so global shortcuts and synthetic key presses do not work.
bool isWayland();

} // namespace DesktopSession
