import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnel.Core
import Tarnel.Settings

// The personal-instructions page: what the agent should know about the
// user, in an editor saved once the typing pauses, up to 500 words.
ColumnLayout {
    id: page

    required property MyInfoViewModel model

    spacing: 16

    SettingsSectionHeader {
        title: Texts.l("agent_info_title")
    }

    SaveErrorRow {
        objectName: "instructionsLoadNotice"
        Layout.fillWidth: true
        text: page.model.loadNotice
    }

    SettingsCard {
        Layout.fillWidth: true

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8

            Text {
                Layout.fillWidth: true
                text: Texts.l("agent_md_desc")
                color: Theme.withAlpha(Theme.primary, 0.7)
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }

            ScrollView {
                id: editorFrame
                Layout.fillWidth: true
                Layout.preferredHeight: 300
                Layout.minimumHeight: 300

                background: Rectangle {
                    radius: 6
                    color: Theme.textBackground
                    border.width: 1
                    border.color: page.model.overLimit ? Theme.withAlpha(Theme.red, 0.5)
                                                       : Theme.withAlpha(Theme.primary, 0.1)
                }

                TextArea {
                    id: editor
                    objectName: "instructionsEditor"
                    padding: 8
                    font.pixelSize: 12
                    wrapMode: TextArea.Wrap
                    color: Theme.primary
                    background: null
                    text: page.model.content
                    onTextChanged: {
                        if (text !== page.model.content)
                            page.model.content = text
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true

                Text {
                    objectName: "wordCount"
                    text: page.model.countText
                    color: page.model.overLimit ? Theme.red : Theme.secondary
                    font.pixelSize: 11
                    font.family: "monospace"
                }
                Item {
                    Layout.fillWidth: true
                }
                Text {
                    objectName: "saveFailed"
                    visible: page.model.saveError.length > 0
                    text: page.model.saveError
                    color: Theme.red
                    font.pixelSize: 11
                }
                Text {
                    objectName: "savedNotice"
                    text: Texts.l("agent_saved")
                    color: Theme.green
                    font.pixelSize: 11
                    opacity: page.model.saved ? 1 : 0
                    visible: opacity > 0
                    Behavior on opacity {
                        NumberAnimation {
                            duration: 200
                        }
                    }
                }
            }
        }
    }
}
