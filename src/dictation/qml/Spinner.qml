pragma ComponentBehavior: Bound
import QtQuick

// A small spinning ring of dots for light-on-dark panels; it turns only
// while shown.
Item {
    id: spinner

    property color color: "white"

    implicitWidth: 14
    implicitHeight: 14

    Item {
        id: wheel
        anchors.fill: parent

        Repeater {
            model: 8

            Rectangle {
                required property int index
                readonly property real angle: index * Math.PI / 4

                width: spinner.width / 6
                height: width
                radius: width / 2
                x: spinner.width / 2 + Math.cos(angle) * (spinner.width / 2 - width / 2) - width / 2
                y: spinner.height / 2 + Math.sin(angle) * (spinner.height / 2 - width / 2) - width / 2
                color: spinner.color
                opacity: 0.2 + 0.8 * index / 7
            }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: spinner.visible
        }
    }
}
