/*
 * Lets the general page pick a microphone, the text language and the spoken language. Microphone
 * rows are the MicrophoneManager's device list with a "Default" row put before it, so each row
 * number is one more than the device's position. The text language is worked out from UserDefaults
 * and the preferred languages on each read. The spoken language is kept in m_spokenLanguage and
 * written through to UserDefaults.
 */
#include "settings/GeneralSettingsViewModel.h"

#include "core/Localization.h"
#include "dictation/MicrophoneManager.h"
#include "settings/SettingsLog.h"
#include "core/UserDefaults.h"

#include <QVariantMap>

namespace {

// Used when nothing is stored; it is the first name in spokenLanguages(), so its index is 0.
const QString kDefaultSpokenLanguage = QStringLiteral("Francais");

} // namespace

// Delegates with the system's preferred languages from Localization.
GeneralSettingsViewModel::GeneralSettingsViewModel(MicrophoneManager &microphones, UserDefaults &defaults,
                                                   QObject *parent)
    : GeneralSettingsViewModel(microphones, defaults, Localization::preferredLanguages(), parent)
{
}

// m_shortcuts is parented to this object, so Qt deletes it with the page.
GeneralSettingsViewModel::GeneralSettingsViewModel(MicrophoneManager &microphones, UserDefaults &defaults,
                                                   const QStringList &preferredLanguages, QObject *parent)
    : QObject(parent)
    , m_microphones(microphones)
    , m_defaults(defaults)
    , m_preferredLanguages(preferredLanguages)
    , m_spokenLanguage(defaults.stringValue(kSpokenLanguageKey).value_or(kDefaultSpokenLanguage))
    , m_shortcuts(new ShortcutSettings(defaults, this))
{
    // A changed device list can also move the chosen device's row, so both signals go out.
    connect(&m_microphones, &MicrophoneManager::availableDevicesChanged, this, [this] {
        emit microphoneOptionsChanged();
        emit microphoneIndexChanged();
    });
    connect(&m_microphones, &MicrophoneManager::selectedDeviceIdChanged, this,
            &GeneralSettingsViewModel::microphoneIndexChanged);
    // appLanguage() is derived on each read, so relaying this key's change is all it needs.
    connect(&m_defaults, &UserDefaults::valueChanged, this, [this](const QString &key) {
        if (key == kAppLanguageKey)
            emit appLanguageChanged();
    });
}

QStringList GeneralSettingsViewModel::spokenLanguages()
{
    return {
        QStringLiteral("Francais"),   QStringLiteral("English"),    QStringLiteral("Espanol"),
        QStringLiteral("Deutsch"),    QStringLiteral("Italiano"),   QStringLiteral("Portugues"),
        QStringLiteral("Nederlands"), QStringLiteral("Polski"),     QStringLiteral("Svensk"),
        QStringLiteral("Norsk"),      QStringLiteral("Dansk"),      QStringLiteral("Suomi"),
        QStringLiteral("Turkce"),     QStringLiteral("Cestina"),    QStringLiteral("Romana"),
        QStringLiteral("Magyar"),     QStringLiteral("Hrvatski"),   QStringLiteral("العربية"),
        QStringLiteral("हिन्दी"),        QStringLiteral("中文"),       QStringLiteral("日本語"),
        QStringLiteral("한국어"),     QStringLiteral("Bahasa Indonesia"), QStringLiteral("Tieng Viet"),
        QStringLiteral("Thai"),
    };
}

QVariantList GeneralSettingsViewModel::microphoneOptions() const
{
    QVariantList options{QVariantMap{{QStringLiteral("id"), QString()}, {QStringLiteral("name"), kDefaultMicrophoneName}}};
    for (const MicrophoneManager::AudioDeviceInfo &device : m_microphones.availableDevices())
        options.append(QVariantMap{{QStringLiteral("id"), device.id}, {QStringLiteral("name"), device.name}});
    return options;
}

int GeneralSettingsViewModel::microphoneIndex() const
{
    const QString selected = m_microphones.selectedDeviceId();
    if (selected.isEmpty())
        return 0;
    const QList<MicrophoneManager::AudioDeviceInfo> devices = m_microphones.availableDevices();
    // With devices A and B and B selected, i is 1 and the row is 2. A selected id that is no
    // longer listed falls through to 0.
    for (qsizetype i = 0; i < devices.size(); ++i) {
        if (devices.at(i).id == selected)
            return int(i) + 1;
    }
    return 0;
}

void GeneralSettingsViewModel::selectMicrophone(int index)
{
    const QList<MicrophoneManager::AudioDeviceInfo> devices = m_microphones.availableDevices();
    // Rows run from 0 to devices.size() inclusive, so with two devices, rows 0, 1 and 2 are taken.
    if (index < 0 || index > devices.size())
        return;
    m_microphones.selectDevice(index == 0 ? QString() : devices.at(index - 1).id);
    qCInfo(lcSettings) << "Microphone chosen:" << (index == 0 ? QStringLiteral("default") : devices.at(index - 1).id);
}

QString GeneralSettingsViewModel::appLanguage() const
{
    return Localization::textLanguage(m_defaults.stringValue(kAppLanguageKey), m_preferredLanguages);
}

void GeneralSettingsViewModel::setAppLanguage(const QString &code)
{
    if (code != QLatin1String("fr") && code != QLatin1String("en"))
        return;
    // The comparison is with the shown language, which may be the system's, so picking that
    // language stores nothing.
    if (appLanguage() == code)
        return;
    m_defaults.setValue(kAppLanguageKey, code);
    qCInfo(lcSettings) << "App language set to" << code;
}

void GeneralSettingsViewModel::setSpokenLanguage(const QString &name)
{
    // A repeat of the shown name, or a name not in the list, writes nothing and emits nothing.
    if (name == m_spokenLanguage || !spokenLanguages().contains(name))
        return;
    m_spokenLanguage = name;
    m_defaults.setValue(kSpokenLanguageKey, name);
    emit spokenLanguageChanged();
}
