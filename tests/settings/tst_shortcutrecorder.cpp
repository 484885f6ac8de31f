/*
 * Tests the shortcut recorder in two layers over one fixture. The fixture gives each test class
 * its own settings file in a temporary directory, with a ShortcutSettings over it and a helper
 * that reads a stored chord back. TstShortcutRecorder drives handleKeyPress and handleKeyRelease
 * directly and checks what is stored, what is shown and whether a problem is reported.
 * TstShortcutRecorderOnScreen loads the QML row in a QQuickView, clicks it to start recording and
 * types through XTEST, then checks that HotKeys grabs the stored chord and reports it. Every test
 * gives the recorder its settings and name before startRecording, and cleanup clears the page
 * settings so no chord carries into the next row.
 */
#include "platform/x11/HotKeys.h"
#include "platform/x11/PortableKeys.h"
#include "PrivateXServer.h"
#include "SettingsTestSupport.h"
#include "settings/ShortcutRecorder.h"
#include "settings/ShortcutSettings.h"
#include "core/ShortcutText.h"
#include "TestRegistry.h"
#include "XTestKeyboard.h"

#include <QGuiApplication>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <X11/keysym.h>

namespace {

// The name every test records unless it names the agent-mode action instead.
const QString kName = ShortcutText::kToggleRecording;
// The raw settings key the chord's JSON is written under: the defaults prefix followed by the
// name. press reads the string stored here to pin the stored format, not just the parsed value.
const QString kKey = ShortcutText::kDefaultsPrefix + kName;

// Short aliases for the portable modifier bits the recorder stores. The rows map Qt modifiers onto
// them, for example Qt::MetaModifier to kSuper and Qt::AltModifier to kAlt.
constexpr int kCtrl = ShortcutText::kControl;
constexpr int kAlt = ShortcutText::kOption;
constexpr int kShift = ShortcutText::kShift;
constexpr int kSuper = ShortcutText::kCommand;

} // namespace

// Recorders over settings of their own.
class ShortcutRecorderFixture : public QObject
{
protected:
    // Reads the chord stored for name from the same settings the recorder writes. The agent-mode
    // test treats an empty optional as "nothing stored".
    std::optional<ShortcutText::Shortcut> storedShortcut(const QString &name = kName)
    {
        return ShortcutText::stored(m_settings, name);
    }

    // Members are built in declaration order, so the directory exists before m_settings takes a
    // path inside it, and m_settings exists before m_shortcuts is given a reference to it.
    QTemporaryDir m_dir;
    UserDefaults m_settings{m_dir.filePath(QStringLiteral("Tarnel.conf"))};
    ShortcutSettings m_shortcuts{m_settings};
};

// The recorder's rules, one key press at a time as Qt reports it.
class TstShortcutRecorder : public ShortcutRecorderFixture
{
    Q_OBJECT

private slots:
    // Runs after every row so a chord stored by one row cannot decide the next.
    void cleanup() { SettingsTestSupport::clearPageSettings(m_settings); }

    void press_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // Rows with a code of -1 expect the Alt+Space stored before recording to survive
        // unchanged.
        QTest::addColumn<int>("storedCode"); // -1: nothing stored
        QTest::addColumn<int>("storedModifiers");
        QTest::addColumn<bool>("stillRecording");
        QTest::addColumn<bool>("problem");
        const int ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
        // Chords with a qualifying modifier end the recording and are stored with portable
        // modifier bits, for example Ctrl+Alt becomes kCtrl | kAlt.
        QTest::newRow("Ctrl+Alt+K") << int(Qt::Key_K) << ctrlAlt << 40 << (kCtrl | kAlt) << false << false;
        QTest::newRow("Super+F5") << int(Qt::Key_F5) << int(Qt::MetaModifier) << 96 << kSuper << false << false;
        QTest::newRow("Alt+Shift+Space") << int(Qt::Key_Space) << int(Qt::AltModifier | Qt::ShiftModifier) << 49
                                         << (kAlt | kShift) << false << false;
        QTest::newRow("Ctrl+Escape") << int(Qt::Key_Escape) << int(Qt::ControlModifier) << 53 << kCtrl << false
                                     << false;
        // A bare key, or a key with Shift alone, is refused: a problem is reported and recording
        // goes on.
        QTest::newRow("no modifier") << int(Qt::Key_K) << 0 << -1 << 0 << true << true;
        QTest::newRow("Shift only") << int(Qt::Key_K) << int(Qt::ShiftModifier) << -1 << 0 << true << true;
        // Escape with no modifier ends recording without a problem and keeps the old chord.
        // Ctrl+Escape above is stored as a chord instead.
        QTest::newRow("Escape cancels") << int(Qt::Key_Escape) << 0 << -1 << 0 << false << false;
        // Pressing only a modifier keeps the recorder waiting without any complaint.
        QTest::newRow("a modifier alone waits") << int(Qt::Key_Control) << int(Qt::ControlModifier) << -1 << 0
                                                << true << false;
        // A key the recorder has no code for is refused even with valid modifiers.
        QTest::newRow("a key without a code") << int(Qt::Key_MediaPlay) << ctrlAlt << -1 << 0 << true << true;
    }

    void press()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, storedCode);
        QFETCH(int, storedModifiers);
        QFETCH(bool, stillRecording);
        QFETCH(bool, problem);
        // Stores Alt+Space first so that refused and cancelled rows can check that it is still in
        // place.
        ShortcutText::store(m_settings, kName, {PortableKeys::kKeySpace, kAlt});
        ShortcutRecorder recorder;
        recorder.setShortcuts(&m_shortcuts);
        recorder.setShortcutName(kName);
        // Outside recording the field shows the stored chord, and a key press is not taken:
        // handleKeyPress returns false and nothing is overwritten.
        QCOMPARE(recorder.displayText(), QStringLiteral("Alt+Space"));
        QVERIFY(!recorder.handleKeyPress(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, 0));
        QCOMPARE(storedShortcut(), (ShortcutText::Shortcut{PortableKeys::kKeySpace, kAlt}));

        recorder.startRecording();
        QVERIFY(recorder.isRecording());
        // While recording, every press in the table is taken, whether it is accepted, refused or
        // only waits.
        QVERIFY(recorder.handleKeyPress(key, Qt::KeyboardModifiers(modifiers), 0));
        QCOMPARE(recorder.isRecording(), stillRecording);
        QCOMPARE(!recorder.problem().isEmpty(), problem);
        if (storedCode < 0) {
            QCOMPARE(storedShortcut(), (ShortcutText::Shortcut{PortableKeys::kKeySpace, kAlt}));
        } else {
            // Compares the raw settings string with toJson, so the on-disk format is checked as
            // well as the value.
            QCOMPARE(m_settings.stringValue(kKey),
                     QString::fromUtf8(ShortcutText::toJson({storedCode, storedModifiers})));
            QCOMPARE(recorder.displayText(), ShortcutText::text({storedCode, storedModifiers}));
        }
    }

    // The chord of the other action is refused; the action's own is taken.
    void otherActionsChordIsRefused()
    {
        ShortcutRecorder recorder;
        recorder.setShortcuts(&m_shortcuts);
        // Records for the agent-mode action, while dictation keeps its default because nothing is
        // stored for it.
        recorder.setShortcutName(ShortcutText::kToggleAgentMode);
        recorder.startRecording();
        // Nothing stored for dictation: its default, Alt+Space, is in force.
        recorder.handleKeyPress(Qt::Key_Space, Qt::AltModifier, 0);
        // A clash leaves recording open, sets a problem and writes nothing for the recording
        // action.
        QVERIFY(recorder.isRecording());
        QVERIFY(!recorder.problem().isEmpty());
        QVERIFY(!ShortcutText::stored(m_settings, ShortcutText::kToggleAgentMode));
        // A free chord is then accepted, which ends recording and clears the earlier problem.
        recorder.handleKeyPress(Qt::Key_A, Qt::AltModifier, 0);
        QVERIFY(!recorder.isRecording());
        QCOMPARE(recorder.problem(), QString());
        QCOMPARE(storedShortcut(ShortcutText::kToggleAgentMode), (ShortcutText::Shortcut{PortableKeys::kKeyA, kAlt}));
    }

    // While recording, the field shows the modifiers held so far.
    void showsHeldModifiers()
    {
        ShortcutRecorder recorder;
        recorder.setShortcuts(&m_shortcuts);
        recorder.setShortcutName(kName);
        recorder.startRecording();
        // The text shown while recording with nothing held, kept so it can be compared after all
        // keys are released.
        const QString invitation = recorder.displayText();
        // Each press carries the full set of held modifiers. The display lists them in a fixed
        // order, Ctrl before Alt, followed by an ellipsis.
        recorder.handleKeyPress(Qt::Key_Control, Qt::ControlModifier, 0);
        recorder.handleKeyPress(Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier, 0);
        QCOMPARE(recorder.displayText(), QStringLiteral("Ctrl+Alt+…"));
        // handleKeyRelease receives the modifiers still held after the release, so only Alt
        // remains here.
        recorder.handleKeyRelease(Qt::AltModifier);
        QCOMPARE(recorder.displayText(), QStringLiteral("Alt+…"));
        recorder.handleKeyRelease({});
        QCOMPARE(recorder.displayText(), invitation);
        // Cancelling brings back the text for the chord in force, as textFor computes it from
        // settings.
        recorder.cancelRecording();
        QCOMPARE(recorder.displayText(), ShortcutText::textFor(m_settings, kName));
    }

    // A chord stored by anyone shows at once.
    void followsTheStoredShortcut()
    {
        ShortcutRecorder recorder;
        recorder.setShortcuts(&m_shortcuts);
        recorder.setShortcutName(kName);
        // Counts the notifications the recorder emits when the shown chord changes.
        QSignalSpy changed(&recorder, &ShortcutRecorder::shortcutTextChanged);
        // Storing straight into settings, without going through the recorder, still updates it
        // once.
        ShortcutText::store(m_settings, kName, {PortableKeys::kKeyA, kCtrl | kShift});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(recorder.shortcutText(), QStringLiteral("Ctrl+Shift+A"));
        // A chord stored for another name does not notify this recorder.
        ShortcutText::store(m_settings, ShortcutText::kToggleAgentMode, {PortableKeys::kKeyA, kAlt});
        QCOMPARE(changed.count(), 1);
    }
};

// The recorder in a window on an X server, typed on through XTEST: the
// chord it stores is the one the hot keys then grab and answer.
class TstShortcutRecorderOnScreen : public ShortcutRecorderFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // These tests need the xcb platform; on any other platform they are skipped as a whole.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("Needs an X server (the private-desktop run)");
    }

    void cleanup()
    {
        // Each row builds its own view in showRow, so the old one is destroyed before settings are
        // cleared.
        m_view.reset();
        SettingsTestSupport::clearPageSettings(m_settings);
    }

    void recordsTypedChord_data()
    {
        QTest::addColumn<QList<quint32>>("keys");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("modifiers");
        // Keysyms pressed in order and then released, with the portable code and modifiers the row
        // expects to be stored.
        QTest::newRow("Ctrl+Alt+K") << QList<quint32>{XK_Control_L, XK_Alt_L, XK_k} << 40 << (kCtrl | kAlt);
        // The key is kept by its place: Shift+1 is "1", not "!".
        QTest::newRow("Ctrl+Shift+1") << QList<quint32>{XK_Control_L, XK_Shift_L, XK_1} << 18 << (kCtrl | kShift);
        QTest::newRow("Super+F5") << QList<quint32>{XK_Super_L, XK_F5} << 96 << kSuper;
    }

    void recordsTypedChord()
    {
        QFETCH(QList<quint32>, keys);
        QFETCH(int, code);
        QFETCH(int, modifiers);
        // A null result means the QML failed to load, the window never became active or no
        // recorder child was found.
        ShortcutRecorder *recorder = showRow(kName);
        QVERIFY(recorder);
        QVERIFY(SettingsTestSupport::click(m_view.get(), recorder));
        // The click and the key events go through the X server, so state is polled with QTRY
        // rather than read at once.
        QTRY_VERIFY(recorder->isRecording());

        QVERIFY(XTestKeyboard::typeChord(keys));
        QTRY_VERIFY(!recorder->isRecording());
        // Checks the parsed chord; the next steps prove that HotKeys accepts the same values.
        QCOMPARE(storedShortcut(), (ShortcutText::Shortcut{code, modifiers}));

        // The hot keys read the stored JSON back, grab it and answer it.
        HotKeys hotKeys;
        // keyDown carries the shortcut's name as its first argument, which the final check reads.
        QSignalSpy pressed(&hotKeys, &HotKeys::keyDown);
        const auto shortcut = *storedShortcut();
        // Registers with the code and modifiers read back from settings, so a mismatch in format
        // would fail here or at the key press.
        QCOMPARE(hotKeys.setShortcut(kName, {shortcut.carbonKeyCode, shortcut.carbonModifiers}),
                 HotKeys::Registration::Registered);
        QVERIFY(XTestKeyboard::typeChord(keys));
        QTRY_COMPARE(pressed.count(), 1);
        QCOMPARE(pressed.first().first().toString(), kName);
    }

    // A chord the hot keys hold reaches the recorder, not their handler,
    // while it records; afterwards the hot key works again.
    void recordsAChordTheHotKeysHold()
    {
        // Dictation has moved away from Alt+Space, which another name holds.
        ShortcutText::store(m_settings, kName, {40, kCtrl | kAlt});
        // The counter only goes up when the holder's handler runs, so it shows whether the chord
        // reached the hot keys.
        HotKeys hotKeys;
        int dictations = 0;
        const QString holder = QStringLiteral("holder");
        hotKeys.onKeyDown(holder, [&dictations] { ++dictations; });
        // The holder grabs Alt+Space before recording starts, so the chord is held while it is
        // typed.
        QCOMPARE(hotKeys.setShortcut(holder, {PortableKeys::kKeySpace, PortableKeys::kOption}),
                 HotKeys::Registration::Registered);

        // Records for the agent-mode action; dictation was moved to Ctrl+Alt+K first so that it
        // does not clash.
        ShortcutRecorder *recorder = showRow(ShortcutText::kToggleAgentMode);
        QVERIFY(recorder);
        QVERIFY(SettingsTestSupport::click(m_view.get(), recorder));
        QTRY_VERIFY(recorder->isRecording());
        QVERIFY(XTestKeyboard::typeChord({XK_Alt_L, XK_space}));
        QTRY_VERIFY(!recorder->isRecording());
        QCOMPARE(storedShortcut(ShortcutText::kToggleAgentMode),
                 (ShortcutText::Shortcut{PortableKeys::kKeySpace, kAlt}));
        // While recording, the grabbed chord went to the recorder and the hot-key handler was not
        // called.
        QCOMPARE(dictations, 0);

        // The recorder gives the keyboard back on our own connection, which
        // is sent on the next turn of the event loop; the chord comes a
        // moment later, from another connection, as a person's would.
        QCoreApplication::processEvents();
        // Presses Alt, then Space, and releases both through send rather than typeChord. This
        // checks that the grab works again once recording is over.
        QVERIFY(XTestKeyboard::send({{XK_Alt_L, true, 20}, {XK_space, true}, {XK_space, false}, {XK_Alt_L, false}}));
        QTRY_COMPARE(dictations, 1);
    }

    // Escape alone ends the recording and keeps the chord stored before.
    void escapeCancels()
    {
        ShortcutText::store(m_settings, kName, {PortableKeys::kKeyA, kAlt});
        ShortcutRecorder *recorder = showRow(kName);
        QVERIFY(recorder);
        QVERIFY(SettingsTestSupport::click(m_view.get(), recorder));
        QTRY_VERIFY(recorder->isRecording());
        // K with no modifier is refused, so a problem appears and recording stays open.
        QVERIFY(XTestKeyboard::typeChord({XK_k}));
        QTRY_VERIFY(!recorder->problem().isEmpty());
        QVERIFY(recorder->isRecording());
        // Keeps a picture of the window showing the refusal, under the given name.
        SettingsTestSupport::keep(m_view->grabWindow(), QStringLiteral("recorder-refused"));
        // Escape alone then ends recording without storing anything.
        QVERIFY(XTestKeyboard::typeChord({XK_Escape}));
        QTRY_VERIFY(!recorder->isRecording());
        // The chord stored before recording and its text are unchanged.
        QCOMPARE(storedShortcut(), (ShortcutText::Shortcut{PortableKeys::kKeyA, kAlt}));
        QCOMPARE(recorder->displayText(), QStringLiteral("Alt+A"));
    }

private:
    // Builds a fresh view with the row's label, action name and shortcut settings as initial
    // properties, loads ShortcutRow.qml, then shows and activates it. It returns the recorder
    // found by its object name, "recorder_" followed by the action name, or null when any step
    // fails.
    ShortcutRecorder *showRow(const QString &name)
    {
        // Assigning a new view destroys the one from an earlier call.
        m_view = std::make_unique<QQuickView>();
        m_view->setInitialProperties({{QStringLiteral("label"), QStringLiteral("Dictation")},
                                      {QStringLiteral("shortcutName"), name},
                                      {QStringLiteral("shortcuts"), QVariant::fromValue(&m_shortcuts)}});
        m_view->setSource(QUrl(QStringLiteral("qrc:/Tarnel/Settings/qml/ShortcutRow.qml")));
        if (m_view->status() != QQuickView::Ready)
            return nullptr;
        m_view->resize(420, 60);
        m_view->show();
        m_view->requestActivate();
        // Waits for keyboard focus, because XTEST key events go to the active window.
        if (!QTest::qWaitForWindowActive(m_view.get()))
            return nullptr;
        return m_view->rootObject()->findChild<ShortcutRecorder *>(QStringLiteral("recorder_") + name);
    }

    // Owned here so that cleanup can destroy it between rows.
    std::unique_ptr<QQuickView> m_view;
};

// The on-screen class is placed in the private-desktop group, where an X server is available.
TARNEL_TEST(TstShortcutRecorder)
TARNEL_TEST_IN_GROUP(TstShortcutRecorderOnScreen, kPrivateDesktopGroup)
#include "tst_shortcutrecorder.moc"
