#pragma once

#include "platform/x11/PortableKeys.h"

#include <QByteArray>
#include <QString>

class UserDefaults;

#include <optional>

// The global shortcuts as the settings store them, and their text in Linux
// key notation ("Alt+Space"). Each shortcut is kept under "shortcut_" + its
// name as a JSON text {"carbonKeyCode": k, "carbonModifiers": m}: a portable
// key code (the positions of a US keyboard) and a modifier mask, which the
// hot keys map to X11 keys. Option shows as Alt, Command as Super, Control as
// Ctrl.
namespace ShortcutText {

// Modifier bits of "carbonModifiers".
constexpr int kCommand = PortableKeys::kCommand;
constexpr int kShift = PortableKeys::kShift;
constexpr int kOption = PortableKeys::kOption;
constexpr int kControl = PortableKeys::kControl;

// Key codes the defaults use.
constexpr int kKeyA = PortableKeys::kKeyA;
constexpr int kKeySpace = PortableKeys::kKeySpace;

inline const QString kDefaultsPrefix = QStringLiteral("shortcut_");
inline const QString kToggleRecording = QStringLiteral("toggleRecording");
inline const QString kToggleAgentMode = QStringLiteral("toggleAgentMode");

struct Shortcut
{
    int carbonKeyCode = 0;
    int carbonModifiers = 0;
    bool operator==(const Shortcut &) const = default;
};

// Alt+Space for dictation, Alt+A for agent mode; none for other names.
std::optional<Shortcut> defaultShortcut(const QString &name);

// The stored JSON text; none when it is not an object with two integer codes.
std::optional<Shortcut> parse(const QByteArray &json);
QByteArray toJson(Shortcut shortcut);

// What the settings hold for `name`; none when nothing readable is stored.
std::optional<Shortcut> stored(const UserDefaults &settings, const QString &name);
// Stores `shortcut` for `name` as JSON text, in place of what was there.
void store(UserDefaults &settings, const QString &name, Shortcut shortcut);

// The key alone ("Space", "A", "F5"); "Key <code>" for a code with no name.
QString keyName(int carbonKeyCode);
// Modifiers then key, joined with "+": "Ctrl+Alt+Shift+Super+K".
QString text(Shortcut shortcut);
// The text of the stored shortcut of `name`, else of its default; empty
// when there is neither.
QString textFor(const UserDefaults &settings, const QString &name);

} // namespace ShortcutText
