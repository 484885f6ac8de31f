#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

// The audio input devices of the audio server (PulseAudio, or PipeWire through
// its PulseAudio service). The list is read once when the object is made and
// again after every device that appears or disappears; reading it never waits
// on the server. The monitors of output devices are not inputs and are left
// out. With no server the list stays empty.
class AudioDevices : public QObject
{
    Q_OBJECT
public:
    struct Input
    {
        QString id;   // the server's name of the device; the same text as QAudioDevice::id()
        QString name; // the human-readable description; may be empty
        bool isDefault = false;

        bool operator==(const Input &) const = default;
    };

    explicit AudioDevices(QObject *parent = nullptr);
    ~AudioDevices() override;

    // The inputs in the server's order, the default input marked as it was when
    // the list was last read.
    QList<Input> inputs() const;

signals:
    // An input was added or removed and inputs() holds the new list. Delivered
    // on this object's thread, after the change.
    void inputsChanged();

private:
    class Connection;
    std::unique_ptr<Connection> m_connection;
};
