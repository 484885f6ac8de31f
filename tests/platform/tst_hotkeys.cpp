#include "platform/x11/HotKeys.h"
#include "platform/x11/PortableKeys.h"
#include "PrivateXServer.h"
#include "TestRegistry.h"
#include "platform/x11/X11Connection.h"
#include "XTestKeyboard.h"

#include <QSignalSpy>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

// Ctrl+Shift+Alt+K: nothing else on the test's X server uses it.
const HotKeys::Shortcut kChord{40, PortableKeys::kControl | PortableKeys::kShift | PortableKeys::kOption};
const QList<quint32> kChordKeys{XK_Control_L, XK_Shift_L, XK_Alt_L, XK_k};
// Alt+Space, the dictation's own chord.
const HotKeys::Shortcut kAltSpace{49, PortableKeys::kOption};

using KeyEvents = QList<XTestKeyboard::KeyEvent>;

KeyEvents downs(const QList<quint32> &keysyms)
{
    KeyEvents events;
    for (quint32 keysym : keysyms)
        events.append({keysym, true});
    return events;
}

KeyEvents ups(const QList<quint32> &keysyms)
{
    KeyEvents events;
    for (quint32 keysym : keysyms)
        events.append({keysym, false});
    return events;
}

// Another client of the X server, holding a grab of its own.
class OtherClient
{
public:
    OtherClient()
        : m_display(XOpenDisplay(nullptr))
    {
    }
    ~OtherClient()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    // Each returns once the server has handled the request.
    bool grab(quint32 keysym, unsigned int modifiers) { return request(keysym, modifiers, true); }
    bool ungrab(quint32 keysym, unsigned int modifiers) { return request(keysym, modifiers, false); }

private:
    bool request(quint32 keysym, unsigned int modifiers, bool grab)
    {
        s_failed = false;
        XErrorHandler previous = XSetErrorHandler([](Display *, XErrorEvent *) {
            s_failed = true;
            return 0;
        });
        const KeyCode code = XKeysymToKeycode(m_display, keysym);
        if (grab)
            XGrabKey(m_display, code, modifiers, DefaultRootWindow(m_display), False, GrabModeAsync, GrabModeAsync);
        else
            XUngrabKey(m_display, code, modifiers, DefaultRootWindow(m_display));
        XSync(m_display, False);
        XSetErrorHandler(previous);
        return !s_failed;
    }

    Display *m_display;
    static inline bool s_failed = false;
};

} // namespace

Q_DECLARE_METATYPE(HotKeys::Shortcut)
Q_DECLARE_METATYPE(XTestKeyboard::KeyEvent)

class TstHotKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(HotKeys::isAvailable());
    }

    // A grab matches its modifiers exactly, and the lock keys add theirs.
    void pressReachesItsHandlerWhateverTheLocks_data()
    {
        QTest::addColumn<QList<quint32>>("locks");
        QTest::newRow("no lock") << QList<quint32>{};
        QTest::newRow("caps lock") << QList<quint32>{XK_Caps_Lock};
        QTest::newRow("num lock") << QList<quint32>{XK_Num_Lock};
        QTest::newRow("both") << QList<quint32>{XK_Caps_Lock, XK_Num_Lock};
    }

    void pressReachesItsHandlerWhateverTheLocks()
    {
        QFETCH(QList<quint32>, locks);
        HotKeys hotKeys;
        int calls = 0;
        hotKeys.onKeyDown(QStringLiteral("chord"), [&] { ++calls; });
        QCOMPARE(hotKeys.setShortcut(QStringLiteral("chord"), kChord), HotKeys::Registration::Registered);
        QSignalSpy pressed(&hotKeys, &HotKeys::keyDown);

        for (quint32 lock : locks)
            QVERIFY(XTestKeyboard::typeChord({lock}));
        QVERIFY(XTestKeyboard::typeChord(kChordKeys));
        const bool arrived = pressed.wait();
        for (quint32 lock : locks)
            QVERIFY(XTestKeyboard::typeChord({lock}));
        QVERIFY(arrived);
        QCOMPARE(calls, 1);
        QCOMPARE(pressed.first().first().toString(), QStringLiteral("chord"));
    }

    void holdingTheKeysDoesNotRepeat()
    {
        HotKeys hotKeys;
        int calls = 0;
        hotKeys.onKeyDown(QStringLiteral("chord"), [&] { ++calls; });
        QCOMPARE(hotKeys.setShortcut(QStringLiteral("chord"), kChord), HotKeys::Registration::Registered);
        // Ctrl+Shift+Alt+J marks the end of what the test typed.
        HotKeys::Shortcut marker = kChord;
        marker.keyCode = 38;
        QCOMPARE(hotKeys.setShortcut(QStringLiteral("marker"), marker), HotKeys::Registration::Registered);
        QSignalSpy pressed(&hotKeys, &HotKeys::keyDown);

        for (quint32 key : kChordKeys)
            QVERIFY(XTestKeyboard::press(key));
        QVERIFY(XTestKeyboard::press(XK_k)); // what key repeat sends
        for (auto it = kChordKeys.crbegin(); it != kChordKeys.crend(); ++it)
            QVERIFY(XTestKeyboard::release(*it));
        QVERIFY(XTestKeyboard::typeChord({XK_Control_L, XK_Shift_L, XK_Alt_L, XK_j}));

        QTRY_VERIFY(!pressed.isEmpty() && pressed.last().first().toString() == QLatin1String("marker"));
        QCOMPARE(calls, 1);
    }

    // Fingers let go of a chord in any order; the release of the chord's key
    // then comes without some of its modifiers, and must still end the press
    // so that the next chord counts.
    void everyReleaseOrderLetsTheNextChordThrough_data()
    {
        QTest::addColumn<HotKeys::Shortcut>("shortcut");
        QTest::addColumn<QList<quint32>>("keys");
        QTest::addColumn<KeyEvents>("typed");
        const QList<quint32> altSpace{XK_Alt_L, XK_space};
        QTest::newRow("Alt+Space, key first")
            << kAltSpace << altSpace << downs(altSpace) + ups({XK_space, XK_Alt_L});
        QTest::newRow("Alt+Space, modifier first")
            << kAltSpace << altSpace << downs(altSpace) + ups({XK_Alt_L, XK_space});
        QTest::newRow("Alt+Space, modifier first while the key repeats")
            << kAltSpace << altSpace
            << downs(altSpace) + ups({XK_Alt_L}) + downs({XK_space}) + ups({XK_space});
        QTest::newRow("three modifiers, key first") << kChord << kChordKeys
                                                    << downs(kChordKeys) + ups({XK_k, XK_Alt_L, XK_Shift_L, XK_Control_L});
        QTest::newRow("three modifiers, modifiers first")
            << kChord << kChordKeys << downs(kChordKeys) + ups({XK_Control_L, XK_Shift_L, XK_Alt_L, XK_k});
        QTest::newRow("three modifiers, interleaved")
            << kChord << kChordKeys << downs(kChordKeys) + ups({XK_Alt_L, XK_k, XK_Control_L, XK_Shift_L});
    }

    void everyReleaseOrderLetsTheNextChordThrough()
    {
        QFETCH(HotKeys::Shortcut, shortcut);
        QFETCH(QList<quint32>, keys);
        QFETCH(KeyEvents, typed);
        HotKeys hotKeys;
        int calls = 0;
        hotKeys.onKeyDown(QStringLiteral("chord"), [&] { ++calls; });
        QCOMPARE(hotKeys.setShortcut(QStringLiteral("chord"), shortcut), HotKeys::Registration::Registered);

        QVERIFY(XTestKeyboard::send(typed));
        QTRY_COMPARE(calls, 1);
        // The next chord a moment later: a press at the time of the last
        // release would be taken for key repeat.
        KeyEvents again = downs(keys);
        for (auto it = keys.crbegin(); it != keys.crend(); ++it)
            again.append({*it, false});
        again.first().delayMs = 20;
        QVERIFY(XTestKeyboard::send(again));
        QTRY_COMPARE(calls, 2);
    }

    // A chord another client holds is reported, and works again once the
    // other client lets it go; a removed one is free for others.
    void chordHeldElsewhere()
    {
        constexpr unsigned int modifiers = ControlMask | ShiftMask | Mod1Mask;
        HotKeys hotKeys;
        OtherClient other;
        QVERIFY(other.grab(XK_k, modifiers));
        QCOMPARE(hotKeys.setShortcut(QStringLiteral("chord"), kChord), HotKeys::Registration::Taken);
        QVERIFY(other.ungrab(XK_k, modifiers));
        QCOMPARE(hotKeys.setShortcut(QStringLiteral("chord"), kChord), HotKeys::Registration::Registered);
        QVERIFY(!other.grab(XK_k, modifiers));

        hotKeys.removeShortcut(QStringLiteral("chord"));
        // The release travels on Qt's connection: wait until the server has it.
        XSync(X11Connection::display(), False);
        QVERIFY(other.grab(XK_k, modifiers));
    }

    void unknownKey()
    {
        HotKeys hotKeys;
        QCOMPARE(hotKeys.setShortcut(QStringLiteral("chord"), HotKeys::Shortcut{52, PortableKeys::kOption}),
                 HotKeys::Registration::UnknownKey);
    }
};

TARNEL_TEST_IN_GROUP(TstHotKeys, kPrivateDesktopGroup)
#include "tst_hotkeys.moc"
