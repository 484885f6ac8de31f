/*
 * Drives GeneralSettingsViewModel over a fresh settings file and the devices of the test audio
 * server, covering three pickers: the spoken language, the interface language and the microphone.
 * Each test builds a Rig, and writes are counted through UserDefaults::valueChanged, so a test can
 * show that a choice which changes nothing stores nothing. The interface-language rows pass the
 * system languages to the page's constructor, so each row can act as a different system. The
 * microphone test polls with QTRY because the device list arrives after the page is made and
 * changes when a virtual input is plugged or unplugged.
 */
#include "platform/audio/AudioDevices.h"
#include "settings/GeneralSettingsViewModel.h"
#include "dictation/MicrophoneManager.h"
#include "TestRegistry.h"
#include "core/UserDefaults.h"
#include "VirtualInput.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A page over settings of its own and the test audio server's devices.
struct Rig
{
    // Members are built in declaration order: dir exists before defaults opens a file inside it,
    // and defaults and devices exist before microphones takes their addresses.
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

// Returns the row whose map holds this "id", or -1 when no row does; an empty id matches the
// "Default" row at 0, whose id is empty.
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
        // Each row's tag and value come from the same UTF-8 bytes, so the non-Latin names are
        // stored and compared exactly as listed.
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
        // With nothing stored the page shows "Francais", at row 0 of the 25 names.
        QCOMPARE(page.spokenLanguage(), QStringLiteral("Francais"));
        QCOMPARE(page.spokenLanguages().size(), 25);
        QCOMPARE(page.spokenLanguageIndex(), 0);
        // Setting the name already shown, or a name off the list such as "Klingon", must leave the
        // write count at zero and the key absent.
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
        // The same name set a second time is not written again, so the count is still one.
        page.setSpokenLanguage(name);
        QCOMPARE(writes.count(), 1);

        // The next page starts from what was stored.
        GeneralSettingsViewModel again(rig.microphones, rig.defaults);
        QCOMPARE(again.spokenLanguage(), name);
        // A second page reading the stored name lands on the same row as the first.
        QCOMPARE(again.spokenLanguageIndex(), page.spokenLanguageIndex());

        // A stored name off the list selects no row.
        rig.defaults.setValue(QStringLiteral("spoken_language"), QStringLiteral("Klingon"));
        GeneralSettingsViewModel offList(rig.microphones, rig.defaults);
        // The stored name is kept as is, but no row of the list matches it.
        QCOMPARE(offList.spokenLanguageIndex(), -1);
    }

    // The switch shows the language of the texts: the one chosen, or while
    // none is, the system's. A choice is stored only when it changes what
    // is shown; only "fr" and "en" are taken.
    void appLanguage_data()
    {
        // Columns: the system languages handed to the page, what is stored beforehand, the
        // language first shown, the choices made in order, the final stored value, and how many
        // writes and changes those choices cause.
        QTest::addColumn<QStringList>("system");
        QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<QVariant>("finallyStored");
        QTest::addColumn<int>("changes");
        const QVariant none;
        const QStringList english{QStringLiteral("en-GB"), QStringLiteral("fr-FR")};
        const QStringList french{QStringLiteral("fr-CA"), QStringLiteral("en-US")};
        const QStringList fr{QStringLiteral("fr")};
        const QStringList en{QStringLiteral("en")};
        // A choice equal to what is shown stores nothing, even with nothing stored, so the key
        // stays invalid and the counts stay at zero.
        QTest::newRow("English system, English chosen again") << english << none << "en" << en << none << 0;
        QTest::newRow("English system, French chosen") << english << none << "en" << fr << QVariant("fr") << 1;
        QTest::newRow("French system, French chosen again") << french << none << "fr" << fr << none << 0;
        QTest::newRow("French system, English then French")
            << french << none << "fr" << QStringList{QStringLiteral("en"), QStringLiteral("fr")} << QVariant("fr")
            << 2;
        QTest::newRow("other system language") << QStringList{QStringLiteral("de-DE")} << none << "en" << en << none
                                               << 0;
        QTest::newRow("no system language") << QStringList() << none << "en" << en << none << 0;
        // Stored "en" wins over the French system; choosing "fr" changes what is shown, giving one
        // write that replaces "en" with "fr".
        QTest::newRow("English stored on a French system") << french << QVariant("en") << "en" << fr << QVariant("fr")
                                                           << 1;
        // Choosing "fr" when "fr" is already stored and shown changes nothing: zero writes, and
        // "fr" stays stored.
        QTest::newRow("French stored on an English system") << english << QVariant("fr") << "fr" << fr
                                                            << QVariant("fr") << 0;
        // Stored "de" has no texts, so the page shows English; choosing "fr" is then a real change
        // and is written once.
        QTest::newRow("code without texts reads English") << french << QVariant("de") << "en" << fr << QVariant("fr")
                                                          << 1;
        // Codes other than "fr" and "en" are ignored, including an empty one and the upper-case
        // "EN".
        QTest::newRow("other codes refused")
            << english << none << "en" << QStringList{QStringLiteral("de"), QString(), QStringLiteral("EN")} << none
            << 0;
    }

    void appLanguage()
    {
        QFETCH(QStringList, system);
        QFETCH(QVariant, stored);
        QFETCH(QString, shown);
        QFETCH(QStringList, choices);
        QFETCH(QVariant, finallyStored);
        QFETCH(int, changes);
        Rig rig;
        // For rows with nothing stored this passes an invalid QVariant, and the final comparison
        // expects the key to still read as invalid.
        rig.defaults.setValue(QStringLiteral("app_language"), stored);
        GeneralSettingsViewModel page(rig.microphones, rig.defaults, system);
        QSignalSpy changed(&page, &GeneralSettingsViewModel::appLanguageChanged);
        QSignalSpy writes(&rig.defaults, &UserDefaults::valueChanged);

        QCOMPARE(page.appLanguage(), shown);
        for (const QString &choice : std::as_const(choices)) {
            page.setAppLanguage(choice);
            // Refused codes are not compared here; they must leave the shown language as it was.
            if (choice == QLatin1String("fr") || choice == QLatin1String("en"))
                QCOMPARE(page.appLanguage(), choice);
        }
        QCOMPARE(rig.defaults.value(QStringLiteral("app_language")), finallyStored);
        // Writes and appLanguageChanged must match in number: every change is stored, and no
        // change is announced without a write.
        QCOMPARE(writes.count(), changes);
        QCOMPARE(changed.count(), changes);
    }

    // "Default" first, then the devices by name; a choice is stored by id,
    // "Default" clears it, and a chosen device that goes away shows "Default".
    void microphonePicker()
    {
        Rig rig;
        GeneralSettingsViewModel page(rig.microphones, rig.defaults);
        // The server's list comes after the page is made, and the page follows.
        QSignalSpy arrived(&page, &GeneralSettingsViewModel::microphoneOptionsChanged);
        // QTRY_VERIFY keeps processing events until the virtual microphone shows up in the options
        // or the wait times out.
        QTRY_VERIFY(optionIndex(page.microphoneOptions(), QStringLiteral("virtmic")) > 0);
        QVERIFY(arrived.count() > 0);
        QVariantList options = page.microphoneOptions();
        QCOMPARE(options.first().toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Default"));
        QCOMPARE(options.first().toMap().value(QStringLiteral("id")).toString(), QString());
        const int virtmic = optionIndex(options, QStringLiteral("virtmic"));
        QVERIFY2(virtmic > 0, "the test audio server's virtual microphone is missing");
        QCOMPARE(options.at(virtmic).toMap().value(QStringLiteral("name")).toString(), QStringLiteral("VirtualMic"));
        // Nothing chosen yet, so the picker sits on "Default".
        QCOMPARE(page.microphoneIndex(), 0);

        page.selectMicrophone(virtmic);
        QCOMPARE(rig.defaults.stringValue(MicrophoneManager::kSelectedMicrophoneKey), QStringLiteral("virtmic"));
        QCOMPARE(page.microphoneIndex(), virtmic);
        // One past the last row is out of range and leaves both the stored id and the selected row
        // unchanged.
        page.selectMicrophone(options.size()); // out of range
        QCOMPARE(page.microphoneIndex(), virtmic);
        // Row 0 removes the key instead of storing an empty id, and the manager then reports no
        // chosen device.
        page.selectMicrophone(0);
        QVERIFY(!rig.defaults.contains(MicrophoneManager::kSelectedMicrophoneKey));
        QCOMPARE(rig.microphones.selectedDeviceId(), QString());

        QSignalSpy listChanged(&page, &GeneralSettingsViewModel::microphoneOptionsChanged);
        // A device loaded while the page is open must be added to the options without making the
        // page again.
        VirtualInput plugged(QStringLiteral("tarnel_settings_mic"));
        QVERIFY(plugged.load());
        QTRY_VERIFY(optionIndex(page.microphoneOptions(), plugged.id()) > 0);
        QVERIFY(listChanged.count() > 0);
        page.selectMicrophone(optionIndex(page.microphoneOptions(), plugged.id()));
        QCOMPARE(page.microphoneIndex(), optionIndex(page.microphoneOptions(), plugged.id()));
        // Unplugging the chosen device drops it from the list, and the picker falls back to
        // "Default" at row 0.
        plugged.unload();
        QTRY_COMPARE(optionIndex(page.microphoneOptions(), plugged.id()), -1);
        QCOMPARE(page.microphoneIndex(), 0);
    }
};

// Registers the class with TestRegistry, whose runRegisteredTests the settings test runner calls.
TARNEL_TEST(TstGeneralSettings)
#include "tst_generalsettings.moc"
