import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnel.Core

// One of the skills page's two create buttons: a symbol and a label centred
// on a rounded fill, sharing the row's width with its neighbour.
AbstractButton {
    id: button

    property string symbol
    property color textColor
    property color fill
    property color outline: "transparent"

    Layout.fillWidth: true
    Layout.preferredWidth: 1
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    topPadding: 10
    bottomPadding: 10

    background: Rectangle {
        radius: 8
        color: button.fill
        border.width: button.outline.a > 0 ? 1 : 0
        border.color: button.outline
    }

    // Sized by its one child: an id in here would build the style's own
    // content item first.
    contentItem: Item {
        implicitHeight: children[0].implicitHeight

        Row {
            anchors.centerIn: parent
            spacing: 6

            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: button.symbol
                size: 14
                color: button.textColor
            }
            Text {
                text: button.text
                color: button.textColor
                font.pixelSize: 14
                font.weight: Font.Medium
            }
        }
    }
}
