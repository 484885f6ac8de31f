/*
 * Mirrors the inputs that AudioDevices reports and applies the stored choice against that list on
 * every refresh. selectDevice writes the choice to UserDefaults, and refreshDevices reads it back,
 * so a device that disappears and later returns is selected again without any user action.
 */
#include "dictation/MicrophoneManager.h"


#include "platform/audio/AudioDevices.h"
#include "core/UserDefaults.h"

#include <QCoreApplication>
#include <QVariantMap>

#include <algorithm>

// This constructor makes its own AudioDevices and, through the parent set below, deletes it along
// with the manager.
MicrophoneManager::MicrophoneManager(UserDefaults &defaults, QObject *parent)
    : MicrophoneManager(new AudioDevices, &defaults, parent)
{
    m_devices->setParent(this);
}

MicrophoneManager::MicrophoneManager(AudioDevices *devices, UserDefaults *defaults, QObject *parent)
    : QObject(parent)
    , m_devices(devices)
    , m_defaults(defaults)
{
    // The first refresh runs before the connection exists, so the list and the choice are set as
    // soon as the constructor returns.
    refreshDevices();
    // The change arrives as an event of its own, so the refresh never runs
    // inside the device layer's notification.
    connect(m_devices, &AudioDevices::inputsChanged, this, &MicrophoneManager::refreshDevices);
}

bool MicrophoneManager::isAudioServerSilent() const
{
    return m_devices->isServerSilent();
}

QVariantList MicrophoneManager::availableDevicesForViews() const
{
    QVariantList list;
    list.reserve(m_availableDevices.size());
    for (const AudioDeviceInfo &device : m_availableDevices) {
        list.append(QVariantMap{{QStringLiteral("id"), device.id},
                                {QStringLiteral("name"), device.name},
                                {QStringLiteral("isDefault"), device.isDefault}});
    }
    return list;
}

void MicrophoneManager::refreshDevices()
{
    QList<AudioDeviceInfo> devices;
    const QList<AudioDevices::Input> inputs = m_devices->inputs();
    for (const AudioDevices::Input &input : inputs) {
        // An input without a name is listed as "Unknown".
        const QString name = input.name.isEmpty() ? QStringLiteral("Unknown") : input.name;
        devices.append(AudioDeviceInfo{input.id, name, input.isDefault});
    }
    // The signal fires only when the id, name or default flag of some entry differs, or the count
    // does.
    if (devices != m_availableDevices) {
        m_availableDevices = devices;
        emit availableDevicesChanged();
    }

    // Only a stored text names a device; anything else stored leaves the
    // selection as it is.
    const std::optional<QString> stored = m_defaults->stringValue(kSelectedMicrophoneKey);
    // The stored choice stays unresolved only while the device layer has no list yet; once it has
    // one, the list below settles the choice.
    m_unresolvedChoice = stored && !m_devices->hasList() ? *stored : QString();
    if (!stored)
        return;
    const bool present = std::any_of(m_availableDevices.cbegin(), m_availableDevices.cend(),
                                     [&](const AudioDeviceInfo &device) { return device.id == *stored; });
    // For example, a stored "usb-1" that is absent clears the selection to the system default but
    // stays stored, so the refresh after it is plugged back in selects it again.
    setSelectedDeviceId(present ? *stored : QString());
}

void MicrophoneManager::selectDevice(const QString &deviceId)
{
    setSelectedDeviceId(deviceId);
    m_unresolvedChoice.clear();
    // Removing the key makes later refreshes find nothing stored, so they leave the default
    // selection alone.
    if (deviceId.isEmpty())
        m_defaults->remove(kSelectedMicrophoneKey);
    else
        m_defaults->setValue(kSelectedMicrophoneKey, deviceId);
}

void MicrophoneManager::setSelectedDeviceId(const QString &deviceId)
{
    if (deviceId == m_selectedDeviceId)
        return;
    m_selectedDeviceId = deviceId;
    emit selectedDeviceIdChanged();
}
