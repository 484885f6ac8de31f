#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

class AudioDevices;
class UserDefaults;

// The audio inputs the user can record from and the one they chose. The
// settings page lists availableDevices and records the choice through
// selectDevice(); the speech capture reads selectedDeviceId when a recording
// starts, or unresolvedChoice while the server's list is not in yet. The
// list arrives after the manager is made, without waiting for it, and
// follows devices being plugged in and out. Main thread only.
class MicrophoneManager : public QObject
{
    Q_OBJECT
    // For the views: a list of maps with "id", "name" and "isDefault".
    Q_PROPERTY(QVariantList availableDevices READ availableDevicesForViews NOTIFY availableDevicesChanged)
    // Empty when the system's default input is used.
    Q_PROPERTY(QString selectedDeviceId READ selectedDeviceId NOTIFY selectedDeviceIdChanged)

public:
    struct AudioDeviceInfo
    {
        QString id;
        QString name;
        bool isDefault = false;

        bool operator==(const AudioDeviceInfo &) const = default;
    };

    static inline const QString kSelectedMicrophoneKey = QStringLiteral("selected_microphone_id");

    // Reads the devices and the stored choice at once, then follows changes of
    // the device list.
    MicrophoneManager(AudioDevices *devices, UserDefaults *defaults, QObject *parent = nullptr);
    // The same on the audio server's devices, followed by a watch of its own
    // that stops when the manager goes.
    explicit MicrophoneManager(UserDefaults &defaults, QObject *parent = nullptr);

    QList<AudioDeviceInfo> availableDevices() const { return m_availableDevices; }
    QVariantList availableDevicesForViews() const;
    QString selectedDeviceId() const { return m_selectedDeviceId; }
    // The stored choice while no list from the server has been checked
    // against it (before the server's first answer, or while it is away).
    // A recording then opens that input when the server has it and the
    // default one otherwise, as a refresh would select. Empty once a list
    // has resolved it, after selectDevice(), and with nothing stored.
    QString unresolvedChoice() const { return m_unresolvedChoice; }
    // The audio server took the connection and does not answer: no input
    // can open until it does.
    bool isAudioServerSilent() const;

    // Rebuilds the list and applies the stored choice again: a stored device
    // that is present is selected, one that is missing selects nothing but
    // stays stored, so it is selected again when it comes back.
    Q_INVOKABLE void refreshDevices();

    // Chooses an input by its id, or the system default with an empty id, and
    // stores the choice. The id is not checked against the list.
    Q_INVOKABLE void selectDevice(const QString &deviceId);

signals:
    void availableDevicesChanged();
    void selectedDeviceIdChanged();

private:
    void setSelectedDeviceId(const QString &deviceId);

    AudioDevices *m_devices;
    UserDefaults *m_defaults;
    QList<AudioDeviceInfo> m_availableDevices;
    QString m_selectedDeviceId;
    QString m_unresolvedChoice;
};
