import QtQuick
import QtQuick.Controls
import Tarnel.Core
import Tarnel.Integrations

// The consent dialog's content: what Tarnel will read and write and in
// which folder, with Allow and Don't allow; or an explanation with one
// button that closes it.
Rectangle {
    id: dialog

    property ConsentDialogModel model: ConsentDialogModel {}

    implicitWidth: 440
    implicitHeight: column.implicitHeight + 40
    color: Theme.windowBackground

    // Widths fixed from the start, so that the wrapped texts and the column
    // have their heights before the window is shown: the window opens at
    // its content's size.
    Column {
        id: column
        x: 20
        y: 20
        width: dialog.implicitWidth - 40
        spacing: 12

        Text {
            width: column.width
            text: dialog.model.title
            color: Theme.primary
            font.pixelSize: 15
            font.weight: Font.DemiBold
            wrapMode: Text.WordWrap
        }

        Text {
            width: column.width
            text: dialog.model.body
            color: Theme.primary
            font.pixelSize: 12
            wrapMode: Text.WordWrap
        }

        Rectangle {
            objectName: "folder"
            width: column.width
            visible: dialog.model.folder.length > 0
            height: folderText.implicitHeight + 12
            radius: 6
            color: Theme.textBackground
            border.width: 1
            border.color: Theme.withAlpha(Theme.primary, 0.1)

            Text {
                id: folderText
                x: 8
                width: parent.width - 16
                anchors.verticalCenter: parent.verticalCenter
                text: dialog.model.folder
                color: Theme.primary
                font.family: "monospace"
                font.pixelSize: 11
                wrapMode: Text.WrapAnywhere
            }
        }

        Item {
            width: column.width
            height: buttons.height + 4

            Row {
                id: buttons
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                spacing: 8

                Button {
                    objectName: "refuseButton"
                    visible: dialog.model.refuseText.length > 0
                    text: dialog.model.refuseText
                    onClicked: dialog.model.refuse()
                }
                Button {
                    objectName: "allowButton"
                    text: dialog.model.allowText
                    highlighted: true
                    onClicked: dialog.model.allow()
                }
            }
        }
    }
}
