import QtQuick
import Tarnel.Dictation

// The level panel's capsule: status dot (or spinner while processing),
// status text and, while shown and recording, the input level bar.
Item {
    id: view

    property AudioLevelIndicatorState levelState: null

    readonly property bool shown: levelState ? levelState.isVisible : false
    readonly property bool processing: levelState ? levelState.isProcessing : false
    readonly property real level: levelState ? levelState.audioLevel : 0

    opacity: shown ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }

    SoftShadow {
        anchors.fill: capsule
        radius: capsule.radius
        blur: 8
        offsetY: 2
    }

    Rectangle {
        id: capsule
        objectName: "capsule"
        anchors.centerIn: parent
        width: row.width + 44
        height: row.height + 24
        radius: 20
        color: Qt.rgba(0, 0, 0, 0.5)
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 10

        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: view.processing ? 14 : 10
            height: width

            Spinner {
                objectName: "spinner"
                anchors.fill: parent
                visible: view.processing
            }

            Rectangle {
                objectName: "statusDot"
                anchors.fill: parent
                visible: !view.processing
                radius: width / 2
                color: view.levelState ? view.levelState.statusColor : "gray"
            }
        }

        Text {
            objectName: "status"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, view.width - 44 - 14 - 100 - 2 * row.spacing)
            text: view.levelState ? view.levelState.status : ""
            color: "white"
            font.pixelSize: 16
            font.weight: Font.DemiBold
            maximumLineCount: 1
            elide: Text.ElideRight
        }

        Item {
            objectName: "levelBar"
            anchors.verticalCenter: parent.verticalCenter
            visible: view.shown && !view.processing
            width: 100
            height: 6

            Rectangle {
                anchors.fill: parent
                radius: 2
                color: Qt.rgba(1, 1, 1, 0.2)
            }

            Rectangle {
                objectName: "levelFill"
                width: 100 * view.level
                height: 6
                radius: 2
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: view.levelState ? view.levelState.barStartColor : "green" }
                    GradientStop { position: 0.5; color: view.levelState ? view.levelState.barMiddleColor : "green" }
                    GradientStop { position: 1; color: view.levelState ? view.levelState.barEndColor : "green" }
                }
                Behavior on width { NumberAnimation { duration: 100; easing.type: Easing.OutQuad } }
            }
        }
    }
}
