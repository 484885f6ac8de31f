import QtQuick
import Tarnel.Core
import Tarnel.Dictation

// The paste-mode chooser's card: the question, the two ways of pasting and
// where to change the answer later. Built anew at every show, so its texts
// are those of the language at that moment.
Item {
    id: view

    property color directColor: "#ff9500"
    property color modalColor: "#1f7cf4"
    // "direct" or "modal" while the pointer is over that option.
    property string hoveredMode: ""
    readonly property real cardHeight: card.height

    signal choice(bool direct)

    Item {
        id: card
        objectName: "card"
        anchors.centerIn: parent
        width: 320
        height: content.implicitHeight + 48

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
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 20

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 70
                height: 70
                radius: 35
                gradient: Gradient {
                    GradientStop { position: 0; color: Theme.withAlpha(view.directColor, 0.15) }
                    GradientStop { position: 1; color: Theme.withAlpha(view.directColor, 0.05) }
                }

                SymbolIcon {
                    anchors.centerIn: parent
                    symbol: "doc.on.clipboard.fill"
                    size: 32
                    color: view.directColor
                }
            }

            Text {
                objectName: "title"
                width: parent.width
                text: Texts.l("paste_choice_title")
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                color: Theme.primary
                font.pixelSize: 20
                font.bold: true
            }

            Text {
                x: 10
                width: parent.width - 20
                text: Texts.l("paste_choice_subtitle")
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                color: Theme.secondary
                font.pixelSize: 13
            }

            Column {
                width: parent.width
                spacing: 10

                PasteModeOptionButton {
                    objectName: "option_direct"
                    width: parent.width
                    icon: "bolt.fill"
                    iconColor: view.directColor
                    title: Texts.l("paste_choice_direct_title")
                    description: Texts.l("paste_choice_direct_desc")
                    isHovered: view.hoveredMode === "direct"
                    onHover: entered => view.hoveredMode = entered ? "direct" : ""
                    onTap: view.choice(true)
                }

                PasteModeOptionButton {
                    objectName: "option_modal"
                    width: parent.width
                    icon: "square.grid.2x2.fill"
                    iconColor: view.modalColor
                    title: Texts.l("paste_choice_modal_title")
                    description: Texts.l("paste_choice_modal_desc")
                    isHovered: view.hoveredMode === "modal"
                    onHover: entered => view.hoveredMode = entered ? "modal" : ""
                    onTap: view.choice(false)
                }
            }

            Text {
                width: parent.width
                text: Texts.l("paste_choice_settings_hint")
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                color: Theme.withAlpha(Theme.secondary, Theme.secondary.a * 0.7)
                font.pixelSize: 11
            }
        }
    }
}
