#pragma once

#include <QtGlobal>

#include <optional>

// Keys and modifiers as the settings store shortcuts: portable key codes
// (one number per position of a US keyboard, whatever the layout) and a mask
// of modifier bits. One table maps each code to its X11 key symbol and its Qt
// key, so stored shortcuts, grabbed keys and observed key presses all speak
// the same codes.
namespace PortableKeys {

// Modifier bits of a stored shortcut. Option is Alt here and Command is
// Super (the key with the logo).
constexpr int kCommand = 0x100;
constexpr int kShift = 0x200;
constexpr int kOption = 0x800;
constexpr int kControl = 0x1000;

// Codes the application itself names.
constexpr int kKeyA = 0;
constexpr int kKeyV = 9;
constexpr int kKeySpace = 49;
constexpr int kKeyEscape = 53;

// The X11 key symbol of a code; none for a code the table lacks.
std::optional<quint32> keysym(int keyCode);
// The code of an X11 key symbol (either case of a letter); none when the
// key has no code.
std::optional<int> keyCodeForKeysym(quint32 keysym);

// The Qt key (Qt::Key) of a code, and back.
std::optional<int> qtKey(int keyCode);
std::optional<int> keyCodeForQtKey(int qtKey);

} // namespace PortableKeys
