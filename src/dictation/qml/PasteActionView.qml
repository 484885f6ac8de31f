pragma ComponentBehavior: Bound
import QtQuick
import Tarnel.Core
import Tarnel.Dictation

// The paste-target chooser's card: the picture, the copied message, the
// bar of the time left and one row per target.
Item {
    id: view

    property PasteActionState pasteState: null
    property string message
    property bool appeared: false
    property string hoveredTarget: ""

    signal action(string targetId)

    opacity: pasteState && pasteState.isVisible ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }

    Component.onCompleted: appeared = true

    Item {
        id: card
        objectName: "card"
        anchors.centerIn: parent
        width: 280
        height: content.implicitHeight + 40
        scale: view.appeared ? 1 : 0.8
        Behavior on scale { NumberAnimation { duration: 300; easing.type: Easing.OutBack; easing.overshoot: 0.6 } }

        SoftShadow {
            anchors.fill: background
            radius: background.radius
            color: Qt.rgba(0, 0, 0, 0.3)
            blur: 20
            offsetY: 10
        }

        Rectangle {
            id: background
            anchors.fill: parent
            radius: 20
            color: Theme.withAlpha(Theme.windowBackground, 0.95)
        }

        Column {
            id: content
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 16

            RoundImage {
                objectName: "characterImage"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: view.pasteState !== null && String(view.pasteState.characterImage).length > 0
                width: 60
                height: 60
                source: view.pasteState ? view.pasteState.characterImage : ""
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 6

                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "checkmark.circle.fill"
                    size: 17
                    color: Theme.green
                }

                Text {
                    objectName: "message"
                    anchors.verticalCenter: parent.verticalCenter
                    text: view.message
                    color: Theme.primary
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
            }

            Item {
                width: parent.width
                height: 3

                Rectangle {
                    objectName: "countdownBar"
                    height: 3
                    radius: 2
                    width: parent.width * (view.pasteState ? view.pasteState.countdownProgress : 0)
                    color: Qt.rgba(0.12, 0.49, 0.96, 0.3)
                    // The 50 ms steps shrink it smoothly.
                    Behavior on width { NumberAnimation { duration: 100; easing.type: Easing.Linear } }
                }
            }

            Column {
                width: parent.width
                spacing: 8

                Repeater {
                    model: view.pasteState ? view.pasteState.rows : []

                    PasteActionButton {
                        required property var modelData

                        objectName: "row_" + modelData.id
                        width: parent.width
                        target: modelData
                        isHovered: view.hoveredTarget === modelData.id
                        onHover: entered => view.hoveredTarget = entered ? modelData.id : ""
                        onTap: view.action(modelData.id)
                    }
                }
            }
        }
    }
}
