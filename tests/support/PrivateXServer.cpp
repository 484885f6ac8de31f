#include "PrivateXServer.h"

#include <QtGlobal>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int kStartTimeoutMs = 10000;

} // namespace

PrivateXServer::~PrivateXServer()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}

bool PrivateXServer::start()
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    // The server writes its display number to the pipe once it accepts clients.
    const QByteArray displayFd = QByteArray::number(fds[1]);
    const char *arguments[] = {"Xvfb", "-displayfd", displayFd.constData(), "-screen", "0", "1280x800x24",
                               "-nolisten", "tcp", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char **>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        m_pid = 0;
        close(fds[0]);
        return false;
    }

    QByteArray number;
    pollfd readable{fds[0], POLLIN, 0};
    while (!number.endsWith('\n') && poll(&readable, 1, kStartTimeoutMs) > 0) {
        char buffer[16];
        const ssize_t count = read(fds[0], buffer, sizeof buffer);
        if (count <= 0)
            break;
        number.append(buffer, count);
    }
    close(fds[0]);
    number = number.trimmed();
    if (number.isEmpty())
        return false;
    m_display = ':' + number;
    qputenv("DISPLAY", m_display);
    return true;
}
