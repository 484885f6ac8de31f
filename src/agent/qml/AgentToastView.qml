import QtQuick
import Tarnel.Dictation

// A dark rounded card: an optional picture, the title over an optional
// subtitle, and an optional green icon at the right end.
Item {
    id: view

    property string title
    property string subtitle
    property url imageUrl
    property url iconUrl

    SoftShadow {
        anchors.fill: card
        radius: card.radius
        color: Qt.rgba(0, 0, 0, 0.3)
        blur: 10
        offsetY: 4
    }

    Rectangle {
        id: card
        anchors.fill: parent
        radius: 16
        color: Qt.rgba(0, 0, 0, 0.85)
    }

    Row {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: 12

        Item {
            id: pictureSlot
            objectName: "picture"
            visible: String(view.imageUrl) !== ""
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            height: 48

            // Shown while the picture loads, and when it cannot be loaded.
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: Qt.rgba(0.2, 0.78, 0.35, 0.2)
                visible: picture.status !== Image.Ready
            }

            Image {
                id: picture
                anchors.fill: parent
                source: view.imageUrl
                asynchronous: true
                fillMode: Image.PreserveAspectCrop
                clip: true
                sourceSize.width: 96
                sourceSize.height: 96
            }
        }

        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - (pictureSlot.visible ? pictureSlot.width + parent.spacing : 0)
                   - (icon.visible ? icon.width + parent.spacing : 0)
            spacing: 2

            Text {
                objectName: "title"
                width: parent.width
                text: view.title
                color: "white"
                font.pixelSize: 16
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }

            Text {
                objectName: "subtitle"
                visible: view.subtitle !== ""
                width: parent.width
                text: view.subtitle
                color: Qt.rgba(1, 1, 1, 0.7)
                font.pixelSize: 16
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }

        Image {
            id: icon
            objectName: "icon"
            visible: String(view.iconUrl) !== ""
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            source: view.iconUrl
            sourceSize.width: 32
            sourceSize.height: 32
        }
    }
}
