import QtQuick
import Tarnel.Dictation

// The paste hint's blue pill: a green dot, the message and the paste keys.
Item {
    id: view

    property PasteHintState hintState: null
    property string message
    property string pasteKeys

    opacity: hintState && hintState.isVisible ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }

    SoftShadow {
        anchors.fill: pill
        radius: pill.radius
        blur: 8
        offsetY: 2
    }

    Rectangle {
        id: pill
        anchors.centerIn: parent
        width: row.width + 56
        height: row.height + 32
        radius: 20
        color: Qt.rgba(0.23, 0.51, 0.96, 1)
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 10

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 12
            height: 12
            radius: 6
            color: "#2ec55a"
        }

        Text {
            objectName: "message"
            anchors.verticalCenter: parent.verticalCenter
            text: view.message
            color: "white"
            font.pixelSize: 18
            font.bold: true
        }

        Text {
            objectName: "pasteKeys"
            anchors.verticalCenter: parent.verticalCenter
            text: view.pasteKeys
            color: Qt.rgba(1, 1, 1, 0.9)
            font.pixelSize: 18
            font.bold: true
            font.family: "monospace"
        }
    }
}
