#pragma once

#include <QByteArray>
#include <QList>

#include <sys/types.h>

// A server program a test starts for itself, which says on a pipe when it is
// ready (X servers and D-Bus daemons can). Stopped with the object.
class SpawnedServer
{
public:
    SpawnedServer() = default;
    ~SpawnedServer();
    SpawnedServer(const SpawnedServer &) = delete;
    SpawnedServer &operator=(const SpawnedServer &) = delete;

    // Runs `arguments` (the program first, found on PATH), where "%fd" in an
    // argument stands for the pipe's descriptor, and returns the first line
    // written to the pipe, trimmed: empty when the program did not start or
    // said nothing within a few seconds.
    QByteArray start(const QList<QByteArray> &arguments);

private:
    pid_t m_pid = 0;
};
