import QtQuick
import QtQuick.Layouts
import Tarnel.Core

// One row of the paste-target chooser: the target's symbol and label, and
// an arrow for the targets that open something.
Item {
    id: button

    // A row of PasteActionState.rows.
    property var target: ({})
    property bool isHovered: false

    signal hover(bool entered)
    signal tap()

    implicitHeight: layout.implicitHeight + 20

    Rectangle {
        objectName: "rowBackground"
        anchors.fill: parent
        radius: 12
        color: button.isHovered ? Theme.controlBackground : "transparent"
    }

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 10

        Item {
            Layout.preferredWidth: 24
            Layout.preferredHeight: 18

            SymbolIcon {
                anchors.centerIn: parent
                symbol: button.target.iconName ?? ""
                size: 16
                color: button.target.iconColor ?? Theme.primary
            }
        }

        Text {
            Layout.fillWidth: true
            text: button.target.label ?? ""
            elide: Text.ElideRight
            color: Theme.primary
            font.pixelSize: 14
            font.weight: Font.Medium
        }

        SymbolIcon {
            objectName: "arrow"
            visible: button.target.showsArrow === true
            symbol: "arrow.up.right"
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
