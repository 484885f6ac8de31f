#pragma once

#include "SpawnedServer.h"

// A D-Bus session bus of a test's own, for tests that hold well-known names
// (the notification server) longer than the executables running beside them
// can wait. Start it before the application object; it stops with the
// object. Nothing else runs on it: no keyring.
class PrivateSessionBus
{
public:
    // Starts a session bus daemon and points DBUS_SESSION_BUS_ADDRESS at it.
    bool start();

private:
    SpawnedServer m_daemon;
};
