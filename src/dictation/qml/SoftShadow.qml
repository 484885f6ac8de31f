pragma ComponentBehavior: Bound
import QtQuick

// A soft shadow under a rounded shape of the same size, drawn as a few
// widening translucent layers: the software renderer has no blur.
Item {
    id: shadow

    property real radius: 0
    property color color: Qt.rgba(0, 0, 0, 0.2)
    property real blur: 8
    property real offsetX: 0
    property real offsetY: 2

    Repeater {
        model: 4

        Rectangle {
            required property int index
            readonly property real spread: shadow.blur * (index + 1) / 4

            x: shadow.offsetX - spread / 2
            y: shadow.offsetY - spread / 2
            width: shadow.width + spread
            height: shadow.height + spread
            radius: shadow.radius + spread / 2
            color: Qt.rgba(shadow.color.r, shadow.color.g, shadow.color.b, shadow.color.a / 4)
        }
    }
}
