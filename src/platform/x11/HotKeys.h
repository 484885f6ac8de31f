#pragma once

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Global shortcuts: named key chords that reach Tarnel whichever window has
// the keyboard. Each is grabbed on the X server's root window, in every
// Caps Lock / Num Lock variant, through Qt's own connection, whose event
// stream delivers the presses. Shortcuts are given as portable key codes and
// modifier bits (PortableKeys.h). Main thread only.
class HotKeys : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    struct Shortcut
    {
        int keyCode = 0; // portable key code
        int modifiers = 0; // PortableKeys modifier bits
        bool operator==(const Shortcut &) const = default;
    };

    enum class Registration {
        Registered,
        // Another client (usually the window manager) holds the chord.
        Taken,
        // The key or one of its modifiers is not on this keyboard.
        UnknownKey,
        // Qt does not run on an X server.
        Unavailable,
    };

    explicit HotKeys(QObject *parent = nullptr);
    // Releases every grab.
    ~HotKeys() override;

    // True when Qt runs on an X server, where shortcuts can be grabbed.
    static bool isAvailable();

    // The portable key code of the key at X keycode `keycode` (what a key
    // event's native scan code holds), such that setShortcut() grabs that
    // same key again: its unshifted symbol, else its shifted one. None off
    // X11 or for a key the portable codes lack.
    static std::optional<int> keyCodeForX11Keycode(quint32 keycode);

    // Grabs `shortcut` for `name` in place of what the name held before.
    // When another client holds some variant, the variants that could be
    // grabbed are kept and the result is Taken.
    Registration setShortcut(const QString &name, Shortcut shortcut);
    void removeShortcut(const QString &name);

    // `handler` runs at once, on the main thread, at each press of the
    // name's shortcut; holding the keys down does not repeat it.
    void onKeyDown(const QString &name, std::function<void()> handler);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

signals:
    // After the handler of `name` ran.
    void keyDown(const QString &name);

private:
    struct Grab
    {
        quint8 keycode = 0;
        quint16 modifiers = 0;
        QList<quint16> variants; // lock bits of each grab the server accepted
        bool down = false;
        quint32 lastReleaseTime = 0;
    };

    void ungrab(const Grab &grab);

    QHash<QString, Grab> m_grabs;
    QHash<QString, std::function<void()>> m_handlers;
    quint16 m_relevantModifiers = 0;
};
