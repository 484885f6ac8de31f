pragma Singleton
import QtQuick

// The colours of Tarnel's views. They come from the system palette, so the
// views follow a light or a dark desktop theme; the few fixed hues (red,
// green, grey) have a lighter variant for dark themes.
QtObject {
    readonly property SystemPalette palette: SystemPalette { colorGroup: SystemPalette.Active }
    readonly property bool isDark: palette.window.hslLightness < 0.5

    readonly property color primary: palette.windowText
    readonly property color secondary: withAlpha(primary, 0.55)
    readonly property color accent: palette.highlight
    readonly property color accentText: "white"
    // Cards and text areas sit on the palette's entry background: white in
    // a light theme, dark in a dark one, so the text on them stays readable.
    readonly property color cardBackground: palette.base
    readonly property color textBackground: palette.base
    readonly property color controlBackground: palette.button
    readonly property color windowBackground: palette.window
    readonly property color red: isDark ? "#ff453a" : "#e0352b"
    readonly property color green: isDark ? "#30d158" : "#248a3d"
    readonly property color grey: "#8e8e93"

    function withAlpha(c, alpha) {
        return Qt.rgba(c.r, c.g, c.b, alpha)
    }
}
