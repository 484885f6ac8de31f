#include "AudioDevices.h"
#include "GeneralSettingsViewModel.h"
#include "MicrophoneManager.h"
#include "TestRegistry.h"
#include "UserDefaults.h"
#include "VirtualInput.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A page over settings of its own and the test audio server's devices.
struct Rig
{
    Rig()
        : defaults(dir.filePath(QStringLiteral("Tarnel.conf")))
        , microphones(&devices, &defaults)
    {
    }

    QTemporaryDir dir;
    UserDefaults defaults;
    AudioDevices devices;
    MicrophoneManager microphones;
};

int optionIndex(const QVariantList &options, const QString &id)
{
    for (int i = 0; i < options.size(); ++i) {
        if (options.at(i).toMap().value(QStringLiteral("id")).toString() == id)
            return i;
    }
    return -1;
}

} // namespace

class TstGeneralSettings : public QObject
{
    Q_OBJECT

private slots:
    // Nothing is written until the user picks another name; each name is
    // stored exactly as shown.
    void spokenLanguage_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"English", "العربية", "हिन्दी", "中文", "日本語", "한국어", "Tieng Viet",
                                 "Bahasa Indonesia", "Thai"})
            QTest::newRow(name) << QString::fromUtf8(name);
    }

    void spokenLanguage()
    {
        QFETCH(QString, name);
        Rig rig;
        GeneralSettingsViewModel page(rig.microphones, rig.defaults);
        QSignalSpy writes(&rig.defaults, &UserDefaults::valueChanged);
        QCOMPARE(page.spokenLanguage(), QStringLiteral("Francais"));
        QCOMPARE(page.spokenLanguages().size(), 25);
        QCOMPARE(page.spokenLanguageIndex(), 0);
        page.setSpokenLanguage(QStringLiteral("Francais"));
        page.setSpokenLanguage(QStringLiteral("Klingon"));
        QCOMPARE(writes.count(), 0);
        QVERIFY(!rig.defaults.contains(QStringLiteral("spoken_language")));

        QSignalSpy rowChanges(&page, &GeneralSettingsViewModel::spokenLanguageChanged);
        page.setSpokenLanguage(name);
        QCOMPARE(rig.defaults.stringValue(QStringLiteral("spoken_language")), name);
        // The picker follows to the name's row.
        QCOMPARE(rowChanges.count(), 1);
        QCOMPARE(page.spokenLanguages().at(page.spokenLanguageIndex()), name);
        page.setSpokenLanguage(name);
        QCOMPARE(writes.count(), 1);

        // The next page starts from what was stored.
        GeneralSettingsViewModel again(rig.microphones, rig.defaults);
        QCOMPARE(again.spokenLanguage(), name);
        QCOMPARE(again.spokenLanguageIndex(), page.spokenLanguageIndex());

        // A stored name off the list selects no row.
        rig.defaults.setValue(QStringLiteral("spoken_language"), QStringLiteral("Klingon"));
        GeneralSettingsViewModel offList(rig.microphones, rig.defaults);
        QCOMPARE(offList.spokenLanguageIndex(), -1);
    }

    void appLanguage()
    {
        Rig rig;
        GeneralSettingsViewModel page(rig.microphones, rig.defaults);
        QSignalSpy changed(&page, &GeneralSettingsViewModel::appLanguageChanged);
        QCOMPARE(page.appLanguage(), QStringLiteral("fr"));
        page.setAppLanguage(QStringLiteral("en"));
        QCOMPARE(page.appLanguage(), QStringLiteral("en"));
        page.setAppLanguage(QStringLiteral("fr"));
        QCOMPARE(rig.defaults.stringValue(QStringLiteral("app_language")), QStringLiteral("fr"));
        page.setAppLanguage(QStringLiteral("de"));
        page.setAppLanguage(QString());
        QCOMPARE(rig.defaults.stringValue(QStringLiteral("app_language")), QStringLiteral("fr"));
        QCOMPARE(changed.count(), 2);
    }

    // "Default" first, then the devices by name; a choice is stored by id,
    // "Default" clears it, and a chosen device that goes away shows "Default".
    void microphonePicker()
    {
        Rig rig;
        GeneralSettingsViewModel page(rig.microphones, rig.defaults);
        QVariantList options = page.microphoneOptions();
        QCOMPARE(options.first().toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Default"));
        QCOMPARE(options.first().toMap().value(QStringLiteral("id")).toString(), QString());
        const int virtmic = optionIndex(options, QStringLiteral("virtmic"));
        QVERIFY2(virtmic > 0, "the test audio server's virtual microphone is missing");
        QCOMPARE(options.at(virtmic).toMap().value(QStringLiteral("name")).toString(), QStringLiteral("VirtualMic"));
        QCOMPARE(page.microphoneIndex(), 0);

        page.selectMicrophone(virtmic);
        QCOMPARE(rig.defaults.stringValue(MicrophoneManager::kSelectedMicrophoneKey), QStringLiteral("virtmic"));
        QCOMPARE(page.microphoneIndex(), virtmic);
        page.selectMicrophone(options.size()); // out of range
        QCOMPARE(page.microphoneIndex(), virtmic);
        page.selectMicrophone(0);
        QVERIFY(!rig.defaults.contains(MicrophoneManager::kSelectedMicrophoneKey));
        QCOMPARE(rig.microphones.selectedDeviceId(), QString());

        QSignalSpy listChanged(&page, &GeneralSettingsViewModel::microphoneOptionsChanged);
        VirtualInput plugged(QStringLiteral("tarnel_settings_mic"));
        QVERIFY(plugged.load());
        QTRY_VERIFY(optionIndex(page.microphoneOptions(), plugged.id()) > 0);
        QVERIFY(listChanged.count() > 0);
        page.selectMicrophone(optionIndex(page.microphoneOptions(), plugged.id()));
        QCOMPARE(page.microphoneIndex(), optionIndex(page.microphoneOptions(), plugged.id()));
        plugged.unload();
        QTRY_COMPARE(optionIndex(page.microphoneOptions(), plugged.id()), -1);
        QCOMPARE(page.microphoneIndex(), 0);
    }
};

TARNEL_TEST(TstGeneralSettings)
#include "tst_generalsettings.moc"
