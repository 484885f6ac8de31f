#include "platform/x11/Clipboard.h"
#include "platform/x11/KeySynth.h"
#include "PrivateXServer.h"
#include "ScopedEnvironment.h"
#include "TestRegistry.h"
#include "TextFieldApp.h"

#include <QTest>

using MaybeValue = std::optional<QByteArray>;
Q_DECLARE_METATYPE(MaybeValue)

class TstKeySynth : public QObject
{
    Q_OBJECT

private slots:
    // Runs on the test X server, which offers XTEST. Keys go through the
    // application's own connection: a $DISPLAY changed or gone since launch
    // does not matter, a Wayland session does.
    void trustFollowsTheSession_data()
    {
        QTest::addColumn<MaybeValue>("display");
        QTest::addColumn<MaybeValue>("waylandDisplay");
        QTest::addColumn<MaybeValue>("sessionType");
        QTest::addColumn<bool>("trusted");

        const MaybeValue testDisplay = qgetenv("DISPLAY");
        const MaybeValue unset;
        QTest::newRow("x11 session") << testDisplay << unset << MaybeValue("x11") << true;
        QTest::newRow("display variable gone since launch") << unset << unset << unset << true;
        QTest::newRow("display variable pointing elsewhere") << MaybeValue(":4711") << unset << unset << true;
        // Under Wayland, XWayland offers XTEST but its key presses reach only
        // X clients, not the window the user is typing in.
        QTest::newRow("wayland socket") << testDisplay << MaybeValue("wayland-0") << unset << false;
        QTest::newRow("wayland session type") << testDisplay << unset << MaybeValue("wayland") << false;
    }

    void trustFollowsTheSession()
    {
        QFETCH(MaybeValue, display);
        QFETCH(MaybeValue, waylandDisplay);
        QFETCH(MaybeValue, sessionType);
        QFETCH(bool, trusted);

        ScopedEnvironment displayGuard("DISPLAY", display);
        ScopedEnvironment waylandGuard("WAYLAND_DISPLAY", waylandDisplay);
        ScopedEnvironment sessionGuard("XDG_SESSION_TYPE", sessionType);
        QCOMPARE(KeySynth::isTrusted(), trusted);
    }

    // Ctrl+V reaches the application in front at once, without waiting for
    // Qt's next write on the connection, and pastes there what Tarnel put on
    // the clipboard.
    void pasteLandsInTheApplicationInFront()
    {
        TextFieldApp other;
        QVERIFY(other.start());
        Clipboard::setText(QStringLiteral("pasted by Tarnel"));
        ScopedEnvironment displayGuard("DISPLAY", std::nullopt);

        QVERIFY(KeySynth::sendPaste());
        QTRY_COMPARE(other.text(), QStringLiteral("pasted by Tarnel"));
        QVERIFY(KeySynth::sendPaste());
        QTRY_COMPARE(other.text(), QStringLiteral("pasted by Tarnelpasted by Tarnel"));
    }
};

TARNEL_TEST_IN_GROUP(TstKeySynth, kPrivateDesktopGroup)
#include "tst_keysynth.moc"
