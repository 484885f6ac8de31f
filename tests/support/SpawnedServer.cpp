#include "SpawnedServer.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char **environ;

namespace {

constexpr int kStartTimeoutMs = 10000;

} // namespace

SpawnedServer::~SpawnedServer()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}

QByteArray SpawnedServer::start(const QList<QByteArray> &arguments)
{
    int fds[2];
    if (arguments.isEmpty() || pipe(fds) != 0)
        return {};
    QList<QByteArray> expanded;
    for (const QByteArray &argument : arguments)
        expanded << QByteArray(argument).replace("%fd", QByteArray::number(fds[1]));
    std::vector<char *> argv;
    for (QByteArray &argument : expanded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&m_pid, argv.front(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        m_pid = 0;
        close(fds[0]);
        return {};
    }

    QByteArray line;
    pollfd readable{fds[0], POLLIN, 0};
    while (!line.contains('\n') && poll(&readable, 1, kStartTimeoutMs) > 0) {
        char buffer[256];
        const ssize_t count = read(fds[0], buffer, sizeof buffer);
        if (count <= 0)
            break;
        line.append(buffer, count);
    }
    close(fds[0]);
    return line.left(line.indexOf('\n')).trimmed();
}
