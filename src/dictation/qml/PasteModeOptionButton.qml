import QtQuick
import QtQuick.Layouts
import Tarnel.Core

// One way of pasting in the paste-mode chooser: symbol, title,
// description and a chevron, on a card that fills in under the pointer.
Item {
    id: button

    property string icon
    property color iconColor: Theme.primary
    property string title
    property string description
    property bool isHovered: false

    signal hover(bool entered)
    signal tap()

    implicitHeight: layout.implicitHeight + 24

    Rectangle {
        objectName: "optionBackground"
        anchors.fill: parent
        radius: 12
        color: button.isHovered ? Theme.controlBackground : Theme.withAlpha(Theme.controlBackground, 0.5)
    }

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12

        Item {
            Layout.preferredWidth: 32
            Layout.preferredHeight: 22

            SymbolIcon {
                anchors.centerIn: parent
                symbol: button.icon
                size: 20
                color: button.iconColor
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Text {
                Layout.fillWidth: true
                text: button.title
                wrapMode: Text.WordWrap
                color: Theme.primary
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }

            Text {
                Layout.fillWidth: true
                text: button.description
                wrapMode: Text.WordWrap
                color: Theme.secondary
                font.pixelSize: 11
            }
        }

        SymbolIcon {
            symbol: "chevron.right"
            size: 11
            color: Theme.secondary
        }
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onEntered: button.hover(true)
        onExited: button.hover(false)
        onClicked: button.tap()
    }
}
