#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

// The audio input devices of the audio server (PulseAudio, or PipeWire through
// its PulseAudio service). The list is read once when the object is made and
// again after every device that appears or disappears; reading it never waits
// on the server. The monitors of output devices are not inputs and are left
// out. With no server the list is empty; a server that starts or restarts
// later is found again within a few seconds.
class AudioDevices : public QObject
{
    Q_OBJECT
public:
    // How long to wait before trying again to reach a missing server.
    static constexpr int kReconnectDelayMs = 3000;

    struct Input
    {
        QString id;   // the server's name of the device, as the capture opens it
        QString name; // the human-readable description; may be empty
        bool isDefault = false;

        bool operator==(const Input &) const = default;
    };

    explicit AudioDevices(QObject *parent = nullptr, int reconnectDelayMs = kReconnectDelayMs);
    ~AudioDevices() override;

    // The inputs in the server's order, the default input marked as it was when
    // the list was last read.
    QList<Input> inputs() const;

signals:
    // An input was added or removed, or the server came or went, and inputs()
    // holds the new list. Delivered on this object's thread, after the change.
    void inputsChanged();

private:
    class Connection;

    void connectToServer();
    void onConnectionLost(quint64 generation);

    std::unique_ptr<Connection> m_connection;
    quint64 m_generation = 0;
    QTimer m_reconnectTimer;
};
