#include "KeySynth.h"
#include "ScopedEnvironment.h"
#include "TestRegistry.h"

#include <QTest>

using MaybeValue = std::optional<QByteArray>;
Q_DECLARE_METATYPE(MaybeValue)

class TstKeySynth : public QObject
{
    Q_OBJECT

private slots:
    // Runs under the test X server, which offers XTEST.
    void trustFollowsTheSession_data()
    {
        QTest::addColumn<MaybeValue>("display");
        QTest::addColumn<MaybeValue>("waylandDisplay");
        QTest::addColumn<MaybeValue>("sessionType");
        QTest::addColumn<bool>("trusted");

        const MaybeValue testDisplay = qgetenv("DISPLAY");
        const MaybeValue unset;
        QTest::newRow("x11 display with xtest") << testDisplay << unset << MaybeValue("x11") << true;
        QTest::newRow("no display") << unset << unset << unset << false;
        QTest::newRow("display that cannot be opened") << MaybeValue(":4711") << unset << unset << false;
        QTest::newRow("malformed display") << MaybeValue("not a display") << unset << unset << false;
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
};

TARNEL_TEST(TstKeySynth)
#include "tst_keysynth.moc"
