#pragma once

#include "XTestKeyboard.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <sys/types.h>

#include <X11/keysym.h>

// A keyring daemon of the session bus's own, holding items and then locked:
// asking for an item makes it put its unlock prompt on $DISPLAY (the desktop's
// own prompter, started by the bus). The daemon outlives the bus: it is
// stopped with this object.
class LockedKeyring
{
public:
    static constexpr char kPassword[] = "test-password";

    LockedKeyring() = default;
    LockedKeyring(const LockedKeyring &) = delete;
    LockedKeyring &operator=(const LockedKeyring &) = delete;

    ~LockedKeyring()
    {
        const QDBusReply<uint> pid =
            QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.freedesktop.secrets"));
        if (pid.isValid() && pid.value() > 0)
            ::kill(pid_t(pid.value()), SIGTERM);
    }

    // Starts the daemon unlocked (QVERIFY inside: check QTest::currentTestFailed()).
    void start()
    {
        QProcess daemon;
        daemon.start(QStringLiteral("gnome-keyring-daemon"),
                     {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        daemon.write(kPassword);
        daemon.closeWriteChannel();
        QVERIFY(daemon.waitForFinished(30000));
    }

    // Locks the login collection through the Secret Service's own call.
    void lock()
    {
        QDBusMessage lock = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
        lock << QVariant::fromValue(QList<QDBusObjectPath>{
            QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))});
        const QDBusMessage locked = QDBusConnection::sessionBus().call(lock);
        QVERIFY2(locked.type() == QDBusMessage::ReplyMessage, qPrintable(locked.errorMessage()));
    }

    // The user at the prompt, which holds the keyboard: types the password
    // and Enter, or presses Escape.
    static bool typePassword()
    {
        QList<XTestKeyboard::KeyEvent> keys;
        for (const char *c = kPassword; *c; ++c) // lower-case letters and '-': their keysyms are their codes
            keys << XTestKeyboard::KeyEvent{quint32(*c), true} << XTestKeyboard::KeyEvent{quint32(*c), false};
        keys << XTestKeyboard::KeyEvent{XK_Return, true} << XTestKeyboard::KeyEvent{XK_Return, false};
        return XTestKeyboard::send(keys);
    }
    static bool dismiss() { return XTestKeyboard::typeChord({XK_Escape}); }
};
