/*
 * Tests MicrophoneManager against a live test audio server. Each case builds a Rig, which holds a
 * throwaway settings file and an AudioDevices source, and hands both to a manager. It then plugs
 * or unplugs VirtualInput devices and watches how the device list and the selection react. The
 * selection is stored in UserDefaults under kSelectedMicrophoneKey. selectDevice writes it,
 * choosing the empty id removes it, and a refresh or a new manager only reads it. Device changes
 * arrive asynchronously, so checks that depend on them use the QTRY_ macros.
 */
#include "platform/audio/AudioDevices.h"
#include "dictation/MicrophoneManager.h"
#include "TestRegistry.h"
#include "core/UserDefaults.h"
#include "VirtualInput.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs against the test audio server, whose default input is "virtmic".
const QString kVirtualMic = QStringLiteral("virtmic");

// Member order matters: dir is constructed before defaults, whose file path is built from it, and
// is destroyed after defaults, so the settings file never outlives its directory.
struct Rig
{
    Rig()
        : defaults(dir.filePath(QStringLiteral("Tarnel.conf")))
    {
    }

    QTemporaryDir dir;
    UserDefaults defaults;
    AudioDevices devices;
};

// Linear search by id that returns -1 when absent, so callers compare with 0 before indexing.
int indexOf(const QList<MicrophoneManager::AudioDeviceInfo> &devices, const QString &id)
{
    for (int i = 0; i < devices.size(); ++i) {
        if (devices[i].id == id)
            return i;
    }
    return -1;
}

// The server's inputs less those other tests plug in meanwhile (their names
// start with "tarnel_"), keeping `keep`.
QList<MicrophoneManager::AudioDeviceInfo> withoutOtherTests(QList<MicrophoneManager::AudioDeviceInfo> devices,
                                                            const QString &keep = {})
{
    // Drops ids starting with "tarnel_" unless equal to keep: with keep "tarnel_test_list", an
    // entry "tarnel_other" goes and both "tarnel_test_list" and "virtmic" stay.
    devices.removeIf([&](const MicrophoneManager::AudioDeviceInfo &device) {
        return device.id.startsWith(QLatin1String("tarnel_")) && device.id != keep;
    });
    return devices;
}

} // namespace

class TstMicrophoneManager : public QObject
{
    Q_OBJECT

private slots:
    void listFollowsDevices()
    {
        Rig rig;
        MicrophoneManager manager(&rig.devices, &rig.defaults);
        // The manager's list is only meaningful once the server has answered, so wait for
        // AudioDevices to hold a list before reading it.
        QTRY_VERIFY(rig.devices.hasList());
        const QList<MicrophoneManager::AudioDeviceInfo> initial = withoutOtherTests(manager.availableDevices());
        const int mic = indexOf(initial, kVirtualMic);
        QVERIFY2(mic >= 0, "the test audio server's virtual microphone is missing");
        // The comparison covers id, name and isDefault, so the virtual microphone must also be the
        // server's default input.
        QCOMPARE(initial[mic], (MicrophoneManager::AudioDeviceInfo{kVirtualMic, QStringLiteral("VirtualMic"), true}));
        // Outputs and their monitors are not microphones.
        for (const auto &device : initial)
            QVERIFY2(!device.id.endsWith(QLatin1String(".monitor")) && device.id != QLatin1String("speakers"),
                     qPrintable(device.id));

        // The spy is made before plugging, so both the addition and the later removal are counted,
        // which is why at least two signals are expected at the end.
        QSignalSpy changed(&manager, &MicrophoneManager::availableDevicesChanged);
        VirtualInput plugged(QStringLiteral("tarnel_test_list"));
        QVERIFY(plugged.load());
        QTRY_VERIFY(indexOf(manager.availableDevices(), plugged.id()) >= 0);
        const QList<MicrophoneManager::AudioDeviceInfo> added = withoutOtherTests(manager.availableDevices(), plugged.id());
        QVERIFY(!added[indexOf(added, plugged.id())].isDefault);
        // The server's order: the newer device after the older one.
        QVERIFY(indexOf(added, kVirtualMic) < indexOf(added, plugged.id()));
        // Exactly one more than before, because the filter hides devices other tests plug in
        // meanwhile.
        QCOMPARE(added.size(), initial.size() + 1);

        // The view list is indexed by the position in the unfiltered availableDevices, so both
        // lists are expected in the same order; value() yields an empty map if the index is out of
        // range.
        const QVariantMap view =
            manager.availableDevicesForViews().value(indexOf(manager.availableDevices(), kVirtualMic)).toMap();
        QCOMPARE(view.value(QStringLiteral("id")).toString(), kVirtualMic);
        QCOMPARE(view.value(QStringLiteral("name")).toString(), QStringLiteral("VirtualMic"));
        QCOMPARE(view.value(QStringLiteral("isDefault")).toBool(), true);

        plugged.unload();
        // Unplugging must restore exactly the first filtered list, order and default flags
        // included.
        QTRY_COMPARE(withoutOtherTests(manager.availableDevices(), plugged.id()), initial);
        QVERIFY(changed.count() >= 2);
    }

    void storedChoiceComesBackWithItsDevice()
    {
        Rig rig;
        VirtualInput headset(QStringLiteral("tarnel_test_headset"));
        // Loaded before the manager exists, so the headset is part of its first list.
        QVERIFY(headset.load());
        MicrophoneManager manager(&rig.devices, &rig.defaults);
        QTRY_VERIFY(indexOf(manager.availableDevices(), headset.id()) >= 0);

        manager.selectDevice(headset.id());
        QCOMPARE(manager.selectedDeviceId(), headset.id());
        QCOMPARE(rig.defaults.stringValue(MicrophoneManager::kSelectedMicrophoneKey), headset.id());

        headset.unload();
        // Losing the device clears the selection but leaves the stored id in place, which is what
        // lets it come back below.
        QTRY_COMPARE(manager.selectedDeviceId(), QString());
        QCOMPARE(rig.defaults.stringValue(MicrophoneManager::kSelectedMicrophoneKey), headset.id());

        QVERIFY(headset.load());
        QTRY_COMPARE(manager.selectedDeviceId(), headset.id());
    }

    void refreshAppliesTheStoredValue_data()
    {
        QTest::addColumn<QVariant>("stored"); // null: absent
        QTest::addColumn<QString>("selected");
        // The manager has "virtmic" selected before each refresh.
        QTest::newRow("present device") << QVariant(kVirtualMic) << kVirtualMic;
        QTest::newRow("missing device") << QVariant(QStringLiteral("unplugged-mic")) << QString();
        QTest::newRow("absent keeps the selection") << QVariant() << kVirtualMic;
        QTest::newRow("a number is ignored") << QVariant(42) << kVirtualMic;
        QTest::newRow("a list is ignored") << QVariant(QStringList{kVirtualMic}) << kVirtualMic;
    }

    void refreshAppliesTheStoredValue()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, selected);
        Rig rig;
        MicrophoneManager manager(&rig.devices, &rig.defaults);
        QTRY_VERIFY(rig.devices.hasList());
        manager.selectDevice(kVirtualMic);
        // Written after selectDevice, so this value, not the one selectDevice stored, is what the
        // refresh reads; only a string naming a present device selects it, a missing one clears
        // the selection, and absent or non-string values leave "virtmic" selected.
        rig.defaults.setValue(MicrophoneManager::kSelectedMicrophoneKey, stored);

        manager.refreshDevices();
        QCOMPARE(manager.selectedDeviceId(), selected);
        // A refresh never rewrites what is stored.
        QCOMPARE(rig.defaults.value(MicrophoneManager::kSelectedMicrophoneKey), stored);
    }

    void choosingTheSystemDefaultForgetsTheChoice()
    {
        Rig rig;
        MicrophoneManager manager(&rig.devices, &rig.defaults);
        manager.selectDevice(kVirtualMic);
        QSignalSpy changed(&manager, &MicrophoneManager::selectedDeviceIdChanged);
        manager.selectDevice(QString());
        // One signal for the change from "virtmic" to the empty id.
        QCOMPARE(changed.count(), 1);
        // The key is removed rather than stored as an empty string.
        QVERIFY(!rig.defaults.contains(MicrophoneManager::kSelectedMicrophoneKey));
        manager.refreshDevices();
        QCOMPARE(manager.selectedDeviceId(), QString());

        // A new manager starts from what is stored: here, nothing.
        MicrophoneManager later(&rig.devices, &rig.defaults);
        QCOMPARE(later.selectedDeviceId(), QString());
    }
};

TARNEL_TEST(TstMicrophoneManager)
#include "tst_microphonemanager.moc"
