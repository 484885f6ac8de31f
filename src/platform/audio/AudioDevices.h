#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

// The audio input devices of the audio server (PulseAudio, or PipeWire through
// its PulseAudio service). The list is read when the object is made and again
// after every device that appears or disappears; reading it never waits on
// the server. The monitors of output devices are not inputs and are left out.
// With no server, or one that does not answer, the list is empty; a server
// that starts, restarts or wakes up later is found again within seconds.
//
// Reaching the server happens on libpulse's own thread, and nothing on this
// object's thread ever waits for it: the list is empty until the server's
// first answer, which inputsChanged announces.
class AudioDevices : public QObject
{
    Q_OBJECT
public:
    // How long to wait before trying again to reach a missing server.
    static constexpr int kReconnectDelayMs = 3000;
    // How long one try has to connect and give the list before it is
    // abandoned: a server that accepts and never answers is treated as none.
    static constexpr int kConnectTimeoutMs = 5000;

    struct Input
    {
        QString id;   // the server's name of the device, as the capture opens it
        QString name; // the human-readable description; may be empty
        bool isDefault = false;

        bool operator==(const Input &) const = default;
    };

    explicit AudioDevices(QObject *parent = nullptr, int reconnectDelayMs = kReconnectDelayMs,
                          int connectTimeoutMs = kConnectTimeoutMs);
    ~AudioDevices() override;

    // The inputs in the server's order, the default input marked as it was when
    // the list was last read.
    QList<Input> inputs() const;

    // True once the server has given its list, until it goes away: before
    // that, an empty list says nothing about its inputs.
    bool hasList() const { return m_listed; }

    // True from a try that gave up on a server that took the connection and
    // never answered, until a server answers again. Opening an input there
    // would only wait out its own bound and fail alike.
    bool isServerSilent() const { return m_reportedSilent; }

signals:
    // An input was added or removed, or the server came or went, and inputs()
    // holds the new list. Delivered on this object's thread, after the change.
    void inputsChanged();

private:
    class Connection;

    void connectToServer();
    void onListed(quint64 generation);
    void onConnectionLost(quint64 generation);
    void onConnectTimeout();
    void dropConnection();

    std::unique_ptr<Connection> m_connection;
    quint64 m_generation = 0;
    bool m_listed = false;         // the current connection has given its list
    bool m_reportedSilent = false; // the server's silence was logged since it last answered
    QTimer m_reconnectTimer;
    QTimer m_connectTimer;
};
