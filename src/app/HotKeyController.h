#pragma once

#include <QObject>

#include <memory>

class GlobalKeyMonitor;
class HotKeys;
class LocalKeyMonitor;
class Notifier;
class UserDefaults;

// The keys that drive Tarnel from any application: the dictation and agent
// shortcuts (the user's own, or Alt+Space and Alt+A), kept registered as
// the settings change them, and Escape while something listens for it. A
// shortcut another application holds is told in a notification. Main
// thread only.
class HotKeyController : public QObject
{
    Q_OBJECT
public:
    // Taken shortcuts and a Wayland session are told through `notifier`.
    HotKeyController(UserDefaults &settings, Notifier *notifier, QObject *parent = nullptr);
    ~HotKeyController() override;

    // Stores the default shortcuts where none is recorded, registers both
    // and installs the Escape monitors. Once.
    void setup();

    // While on, Escape is watched: in Tarnel's own windows (where it goes no
    // further) and in other applications (where it still arrives). While
    // off, no key typed in another application reaches Tarnel.
    void setEscapeWatched(bool watched);

    HotKeys *hotKeys() const { return m_hotKeys; }

signals:
    void dictationKeyPressed();
    void agentKeyPressed();
    void escapePressed();

private:
    UserDefaults &m_settings;
    void registerHotKey(const QString &name);

    Notifier *m_notifier;
    HotKeys *m_hotKeys = nullptr;
    bool m_escapeWatched = false;
    std::unique_ptr<LocalKeyMonitor> m_localEventMonitor;
    std::unique_ptr<GlobalKeyMonitor> m_globalEventMonitor;
};
