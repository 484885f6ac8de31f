/*
 * Holds the single table behind every key conversion: each row ties a portable code to an
 * unshifted X11 key symbol and a Qt key. The four lookups scan it linearly in either direction, so
 * row order carries no meaning and the rows need not be sorted by code. A code, symbol or Qt key
 * that no row holds yields no value.
 */
#include "platform/x11/PortableKeys.h"

#include <Qt>

#include <X11/keysym.h>

#include <array>

namespace PortableKeys {

namespace {

// No value repeats within a column, so the first match a scan finds is the only one.
struct Row
{
    int code;
    quint32 keysym;
    int qtKey;
};

// Qt gives keypad keys the same key value as the main block, plus the keypad modifier. Folding
// that bit into the stored Qt key keeps the two apart, and LocalKeyMonitor combines them the same
// way before lookup. Example: keyCodeForQtKey(Qt::Key_5) gives 23,
// keyCodeForQtKey(keypad(Qt::Key_5)) gives 87.
constexpr int keypad(Qt::Key key)
{
    return int(key) | int(Qt::KeypadModifier);
}

// Portable code, X11 key symbol (unshifted), Qt key.
constexpr std::array kTable{
    Row{0, XK_a, Qt::Key_A},
    Row{1, XK_s, Qt::Key_S},
    Row{2, XK_d, Qt::Key_D},
    Row{3, XK_f, Qt::Key_F},
    Row{4, XK_h, Qt::Key_H},
    Row{5, XK_g, Qt::Key_G},
    Row{6, XK_z, Qt::Key_Z},
    Row{7, XK_x, Qt::Key_X},
    Row{8, XK_c, Qt::Key_C},
    Row{9, XK_v, Qt::Key_V},
    Row{10, XK_section, Qt::Key_section},
    Row{11, XK_b, Qt::Key_B},
    Row{12, XK_q, Qt::Key_Q},
    Row{13, XK_w, Qt::Key_W},
    Row{14, XK_e, Qt::Key_E},
    Row{15, XK_r, Qt::Key_R},
    Row{16, XK_y, Qt::Key_Y},
    Row{17, XK_t, Qt::Key_T},
    Row{18, XK_1, Qt::Key_1},
    Row{19, XK_2, Qt::Key_2},
    Row{20, XK_3, Qt::Key_3},
    Row{21, XK_4, Qt::Key_4},
    Row{22, XK_6, Qt::Key_6},
    Row{23, XK_5, Qt::Key_5},
    Row{24, XK_equal, Qt::Key_Equal},
    Row{25, XK_9, Qt::Key_9},
    Row{26, XK_7, Qt::Key_7},
    Row{27, XK_minus, Qt::Key_Minus},
    Row{28, XK_8, Qt::Key_8},
    Row{29, XK_0, Qt::Key_0},
    Row{30, XK_bracketright, Qt::Key_BracketRight},
    Row{31, XK_o, Qt::Key_O},
    Row{32, XK_u, Qt::Key_U},
    Row{33, XK_bracketleft, Qt::Key_BracketLeft},
    Row{34, XK_i, Qt::Key_I},
    Row{35, XK_p, Qt::Key_P},
    Row{36, XK_Return, Qt::Key_Return},
    Row{37, XK_l, Qt::Key_L},
    Row{38, XK_j, Qt::Key_J},
    Row{39, XK_apostrophe, Qt::Key_Apostrophe},
    Row{40, XK_k, Qt::Key_K},
    Row{41, XK_semicolon, Qt::Key_Semicolon},
    Row{42, XK_backslash, Qt::Key_Backslash},
    Row{43, XK_comma, Qt::Key_Comma},
    Row{44, XK_slash, Qt::Key_Slash},
    Row{45, XK_n, Qt::Key_N},
    Row{46, XK_m, Qt::Key_M},
    Row{47, XK_period, Qt::Key_Period},
    Row{48, XK_Tab, Qt::Key_Tab},
    Row{49, XK_space, Qt::Key_Space},
    Row{50, XK_grave, Qt::Key_QuoteLeft},
    Row{51, XK_BackSpace, Qt::Key_Backspace},
    Row{53, XK_Escape, Qt::Key_Escape},
    Row{65, XK_KP_Decimal, keypad(Qt::Key_Period)},
    Row{67, XK_KP_Multiply, keypad(Qt::Key_Asterisk)},
    Row{69, XK_KP_Add, keypad(Qt::Key_Plus)},
    Row{71, XK_Clear, Qt::Key_Clear},
    Row{75, XK_KP_Divide, keypad(Qt::Key_Slash)},
    Row{76, XK_KP_Enter, keypad(Qt::Key_Enter)},
    Row{78, XK_KP_Subtract, keypad(Qt::Key_Minus)},
    Row{81, XK_KP_Equal, keypad(Qt::Key_Equal)},
    Row{82, XK_KP_0, keypad(Qt::Key_0)},
    Row{83, XK_KP_1, keypad(Qt::Key_1)},
    Row{84, XK_KP_2, keypad(Qt::Key_2)},
    Row{85, XK_KP_3, keypad(Qt::Key_3)},
    Row{86, XK_KP_4, keypad(Qt::Key_4)},
    Row{87, XK_KP_5, keypad(Qt::Key_5)},
    Row{88, XK_KP_6, keypad(Qt::Key_6)},
    Row{89, XK_KP_7, keypad(Qt::Key_7)},
    Row{91, XK_KP_8, keypad(Qt::Key_8)},
    Row{92, XK_KP_9, keypad(Qt::Key_9)},
    Row{96, XK_F5, Qt::Key_F5},
    Row{97, XK_F6, Qt::Key_F6},
    Row{98, XK_F7, Qt::Key_F7},
    Row{99, XK_F3, Qt::Key_F3},
    Row{100, XK_F8, Qt::Key_F8},
    Row{101, XK_F9, Qt::Key_F9},
    Row{103, XK_F11, Qt::Key_F11},
    Row{105, XK_F13, Qt::Key_F13},
    Row{106, XK_F16, Qt::Key_F16},
    Row{107, XK_F14, Qt::Key_F14},
    Row{109, XK_F10, Qt::Key_F10},
    Row{111, XK_F12, Qt::Key_F12},
    Row{113, XK_F15, Qt::Key_F15},
    Row{114, XK_Insert, Qt::Key_Insert},
    Row{115, XK_Home, Qt::Key_Home},
    Row{116, XK_Page_Up, Qt::Key_PageUp},
    Row{117, XK_Delete, Qt::Key_Delete},
    Row{118, XK_F4, Qt::Key_F4},
    Row{119, XK_End, Qt::Key_End},
    Row{120, XK_F2, Qt::Key_F2},
    Row{121, XK_Page_Down, Qt::Key_PageDown},
    Row{122, XK_F1, Qt::Key_F1},
    Row{123, XK_Left, Qt::Key_Left},
    Row{124, XK_Right, Qt::Key_Right},
    Row{125, XK_Down, Qt::Key_Down},
    Row{126, XK_Up, Qt::Key_Up},
    Row{64, XK_F17, Qt::Key_F17},
    Row{79, XK_F18, Qt::Key_F18},
    Row{80, XK_F19, Qt::Key_F19},
    Row{90, XK_F20, Qt::Key_F20},
};

// Linear search over the whole table; nullptr for a code no row has, such as 52.
const Row *rowForCode(int keyCode)
{
    for (const Row &row : kTable) {
        if (row.code == keyCode)
            return &row;
    }
    return nullptr;
}

} // namespace

// Never returns the shifted symbol of a key, since the table holds only unshifted ones.
std::optional<quint32> keysym(int keyCode)
{
    if (const Row *row = rowForCode(keyCode))
        return row->keysym;
    return std::nullopt;
}

std::optional<int> keyCodeForKeysym(quint32 symbol)
{
    // Shifted letters come as capitals; the table holds the small ones.
    if (symbol >= XK_A && symbol <= XK_Z)
        symbol += XK_a - XK_A;
    // Example: XK_V becomes XK_v and yields 9, while a symbol reached only with Shift, such as
    // XK_exclam, has no row and yields none.
    for (const Row &row : kTable) {
        if (row.keysym == symbol)
            return row.code;
    }
    return std::nullopt;
}

std::optional<int> qtKey(int keyCode)
{
    if (const Row *row = rowForCode(keyCode))
        return row->qtKey;
    return std::nullopt;
}

// Matches the whole value, modifier bits included: a key must carry the keypad bit exactly when
// its row does, and any other modifier bit left in makes the lookup fail.
std::optional<int> keyCodeForQtKey(int key)
{
    for (const Row &row : kTable) {
        if (row.qtKey == key)
            return row.code;
    }
    return std::nullopt;
}

} // namespace PortableKeys
