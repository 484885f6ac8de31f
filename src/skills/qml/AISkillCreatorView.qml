import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnel.Core
import Tarnel.Skills

// The sheet that writes a skill from one sentence, over the generator its
// page made; given none (while the sheet is closed) it shows an empty field.
Item {
    id: sheet

    property AISkillCreatorViewModel model

    implicitWidth: 440
    implicitHeight: column.implicitHeight + 48

    Rectangle {
        anchors.fill: parent
        color: Theme.windowBackground
    }

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: parent.width - 48
        spacing: 20

        RowLayout {
            Layout.fillWidth: true

            Text {
                text: Texts.l("skills_ai_title")
                color: Theme.primary
                font.pixelSize: 18
                font.bold: true
            }
            Item {
                Layout.fillWidth: true
            }
            // Stays active during a generation: closing does not stop it.
            AbstractButton {
                implicitWidth: 20
                implicitHeight: 20
                onClicked: if (sheet.model) sheet.model.close()

                contentItem: SymbolIcon {
                    symbol: "xmark.circle.fill"
                    size: 20
                    color: Theme.secondary
                }
            }
        }

        Text {
            Layout.fillWidth: true
            text: Texts.l("skills_ai_desc")
            color: Theme.secondary
            font.pixelSize: 13
            wrapMode: Text.WordWrap
        }

        ScrollView {
            id: descriptionScroll
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(120, Math.max(80, description.implicitHeight))

            background: Rectangle {
                radius: 8
                color: Theme.textBackground
                border.width: 1
                border.color: Theme.withAlpha(Theme.primary, 0.1)
            }

            TextArea {
                id: description
                text: sheet.model ? sheet.model.description : ""
                font.pixelSize: 14
                wrapMode: TextEdit.Wrap
                padding: 4
                background: null
                onTextChanged: if (sheet.model && text !== sheet.model.description) sheet.model.description = text

                Text {
                    x: 9
                    y: 12
                    width: description.width - 18
                    wrapMode: Text.WordWrap
                    visible: description.text.length === 0
                    text: Texts.l("skills_ai_placeholder")
                    color: Theme.withAlpha(Theme.secondary, 0.5)
                    font.pixelSize: 14
                }
            }
        }

        Text {
            Layout.fillWidth: true
            visible: sheet.model !== null && sheet.model.error.length > 0
            text: sheet.model ? sheet.model.error : ""
            color: Theme.red
            font.pixelSize: 12
            wrapMode: Text.WordWrap
        }

        AbstractButton {
            Layout.fillWidth: true
            implicitHeight: 44
            enabled: sheet.model !== null && sheet.model.canGenerate
            onClicked: sheet.model.generateClicked()

            background: Rectangle {
                radius: 10
                color: sheet.model !== null && sheet.model.canGenerate ? Theme.accent : Theme.grey
            }
            contentItem: Item {
                Row {
                    anchors.centerIn: parent
                    spacing: 6

                    BusyIndicator {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: sheet.model !== null && sheet.model.isGenerating
                        running: visible
                        implicitWidth: 22
                        implicitHeight: 22
                    }
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: sheet.model === null || !sheet.model.isGenerating
                        symbol: "sparkles"
                        size: 16
                        color: Theme.accentText
                    }
                    Text {
                        text: Texts.l(sheet.model !== null && sheet.model.isGenerating ? "skills_ai_generating" : "skills_ai_generate")
                        color: Theme.accentText
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                    }
                }
            }
        }
    }
}
