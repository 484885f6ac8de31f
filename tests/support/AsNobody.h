#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// A folder the test process can read but not write, and whose mode it cannot
// set, needs another owner: root ignores permissions. A test running as root
// builds such a folder (owned by root) and runs its checks again in a child
// process of the same test executable as the user "nobody"; the child finds
// isChild() true and runs the checks itself.
namespace AsNobody {

inline bool isChild()
{
    return qEnvironmentVariableIsSet("TARNEL_TEST_AS_NOBODY");
}

// Whether others may run this test executable: every folder above it must
// let them through (a checkout under a private temporary folder does not).
inline bool othersCanRunThisExecutable()
{
    QString path = QCoreApplication::applicationFilePath();
    while (!path.isEmpty()) {
        struct stat info;
        if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !(info.st_mode & S_IXOTH))
            return false;
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            break;
        path.truncate(slash);
    }
    return true;
}

// Root, with a "nobody" account to become that can run this executable.
inline bool available()
{
    return ::geteuid() == 0 && ::getpwnam("nobody") != nullptr && othersCanRunThisExecutable();
}

// Lets nobody reach `path` (a fixture folder root made 0700).
inline bool letIn(const QString &path)
{
    return ::chmod(QFile::encodeName(path).constData(), 0755) == 0;
}

// Gives `path` to nobody, so the child can write there (its home).
inline bool giveAway(const QString &path)
{
    const passwd *user = ::getpwnam("nobody");
    return user && ::chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid) == 0;
}

// Runs `function` of `testClass` in this executable as nobody with HOME set
// to `home`, off screen and off the session bus. True when it passed;
// `output` receives what it printed.
inline bool run(const char *testClass, const char *function, const QString &home, QByteArray *output)
{
    const passwd *user = ::getpwnam("nobody");
    if (!user)
        return false;
    const uid_t uid = user->pw_uid;
    const gid_t gid = user->pw_gid;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TARNEL_TEST_AS_NOBODY"), QStringLiteral("1"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char *name : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                             "DBUS_SESSION_BUS_ADDRESS", "DISPLAY"})
        environment.remove(QString::fromLatin1(name));

    QProcess child;
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(home);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setChildProcessModifier([uid, gid] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(126);
    });
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("-class"), QString::fromLatin1(testClass), QString::fromLatin1(function)});
    const bool finished = child.waitForFinished(60000);
    if (output)
        *output = child.readAll();
    return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

} // namespace AsNobody
