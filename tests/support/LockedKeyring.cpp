#include "LockedKeyring.h"

#include "XTestKeyboard.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <sys/types.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

LockedKeyring::~LockedKeyring()
{
    const QDBusReply<uint> pid =
        QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.freedesktop.secrets"));
    if (pid.isValid() && pid.value() > 0)
        ::kill(pid_t(pid.value()), SIGTERM);
}

void LockedKeyring::start()
{
    QVERIFY(m_home.isValid());
    const QString runtime = m_home.filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // A daemon already known to the environment would be unlocked instead of
    // a new one started.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
    environment.insert(QStringLiteral("HOME"), m_home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);

    QProcess daemon;
    daemon.setProcessEnvironment(environment);
    daemon.start(QStringLiteral("gnome-keyring-daemon"),
                 {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    daemon.write(kPassword);
    daemon.closeWriteChannel();
    QVERIFY(daemon.waitForFinished(30000));
    // Asked before the daemon holds its name, the bus would start another
    // one, whose keyring nobody unlocked: it would prompt at the first call.
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    QTRY_VERIFY_WITH_TIMEOUT(bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value(), 20000);
}

void LockedKeyring::lock()
{
    QDBusMessage lock = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
    lock << QVariant::fromValue(QList<QDBusObjectPath>{
        QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))});
    const QDBusMessage locked = QDBusConnection::sessionBus().call(lock);
    QVERIFY2(locked.type() == QDBusMessage::ReplyMessage, qPrintable(locked.errorMessage()));
}

namespace {

// Whether `window` or a window below it (a window manager puts the prompt in
// a frame of its own) is a prompter's, on screen.
bool holdsShownPrompt(Display *display, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return false;
    XClassHint hint{nullptr, nullptr};
    if (XGetClassHint(display, window, &hint)) {
        const bool prompter = qstrcmp(hint.res_name, "gcr-prompter") == 0;
        XFree(hint.res_name);
        XFree(hint.res_class);
        if (prompter)
            return true;
    }
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return false;
    bool shown = false;
    for (unsigned int i = 0; i < count && !shown; ++i)
        shown = holdsShownPrompt(display, children[i]);
    if (children)
        XFree(children);
    return shown;
}

} // namespace

bool LockedKeyring::promptShown()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const bool shown = holdsShownPrompt(display, DefaultRootWindow(display));
    XCloseDisplay(display);
    return shown;
}

bool LockedKeyring::awaitAnswerTime()
{
    if (!QTest::qWaitFor([] { return promptShown(); }, 20000))
        return false;
    QTest::qWait(int(kAnswerTime.count()));
    return true;
}

bool LockedKeyring::typePassword()
{
    QList<XTestKeyboard::KeyEvent> keys;
    for (const char *c = kPassword; *c; ++c) // lower-case letters and '-': their keysyms are their codes
        keys << XTestKeyboard::KeyEvent{quint32(*c), true} << XTestKeyboard::KeyEvent{quint32(*c), false};
    keys << XTestKeyboard::KeyEvent{XK_Return, true} << XTestKeyboard::KeyEvent{XK_Return, false};
    return XTestKeyboard::send(keys);
}

bool LockedKeyring::dismiss()
{
    return XTestKeyboard::typeChord({XK_Escape});
}
