#pragma once

#include "SpawnedServer.h"

#include <QTemporaryDir>

// A D-Bus session bus of a test's own, for tests that hold well-known names
// (the notification server) longer than the executables running beside them
// can wait. Start it before the application object; it stops with the
// object. Nothing else runs on it unless the bus starts it: what it starts
// gets a runtime folder of its own, so a keyring it starts never meets the
// suite's keyring daemon there and hands its work over to that one (which
// lives on another bus: every call would wait for nothing).
class PrivateSessionBus
{
public:
    // Starts a session bus daemon and points DBUS_SESSION_BUS_ADDRESS at it.
    bool start();

private:
    QTemporaryDir m_runtime;
    SpawnedServer m_daemon;
};
