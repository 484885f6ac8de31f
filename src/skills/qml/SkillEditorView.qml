pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnel.Core
import Tarnel.Skills

// Edits one skill by hand. All state and rules live in the view-model; a
// view given none shows a blank new skill.
Item {
    id: editor

    property SkillEditorViewModel model
    readonly property SkillEditorViewModel vm: model ? model : blank

    implicitWidth: 560
    implicitHeight: column.implicitHeight

    SkillEditorViewModel {
        id: blank
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 16

        AbstractButton {
            implicitWidth: implicitContentWidth
            implicitHeight: implicitContentHeight
            onClicked: editor.vm.back()

            contentItem: Row {
                spacing: 4

                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "chevron.left"
                    size: 12
                    color: Theme.accent
                }
                Text {
                    text: Texts.l("skills_back")
                    color: Theme.accent
                    font.pixelSize: 12
                }
            }
        }

        SettingsSectionHeader {
            title: editor.vm.title
        }

        SettingsCard {
            Layout.fillWidth: true

            RowLayout {
                Layout.fillWidth: true
                spacing: 12

                ColumnLayout {
                    spacing: 4

                    FieldLabel {
                        text: Texts.l("skills_icon")
                    }
                    TextField {
                        Layout.preferredWidth: 50
                        text: editor.vm.icon
                        placeholderText: "⭐"
                        font.pixelSize: 24
                        horizontalAlignment: TextInput.AlignHCenter
                        onTextEdited: editor.vm.icon = text
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4

                    FieldLabel {
                        text: Texts.l("skills_name")
                    }
                    TextField {
                        objectName: "nameField"
                        Layout.fillWidth: true
                        text: editor.vm.name
                        placeholderText: "Coach Cuisine, Email Pro..."
                        font.pixelSize: 14
                        onTextEdited: editor.vm.name = text
                    }
                }
            }
        }

        SettingsCard {
            Layout.fillWidth: true

            RowLayout {
                Layout.fillWidth: true

                FieldLabel {
                    text: Texts.l("skills_model")
                    font.pixelSize: 13
                }
                Item {
                    Layout.fillWidth: true
                }
                ComboBox {
                    Layout.preferredWidth: 160
                    model: editor.vm.modelNames
                    currentIndex: editor.vm.modelIndex
                    // A model this version does not offer shows as stored.
                    displayText: currentIndex < 0 ? editor.vm.modelId : currentText
                    onActivated: index => editor.vm.modelIndex = index
                }
            }
        }

        SettingsCard {
            Layout.fillWidth: true

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4

                FieldLabel {
                    text: Texts.l("skills_keywords")
                }
                TextField {
                    Layout.fillWidth: true
                    text: editor.vm.keywords
                    placeholderText: Texts.l("skills_keywords_placeholder")
                    font.pixelSize: 13
                    onTextEdited: editor.vm.keywords = text
                }
                Text {
                    Layout.fillWidth: true
                    text: Texts.l("skills_keywords_help")
                    color: Theme.secondary
                    font.pixelSize: 11
                    wrapMode: Text.WordWrap
                }
            }
        }

        SettingsCard {
            Layout.fillWidth: true

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6

                FieldLabel {
                    text: Texts.l("skills_instructions")
                }
                TextArea {
                    id: instructions
                    objectName: "instructionsField"
                    Layout.fillWidth: true
                    Layout.minimumHeight: 120
                    text: editor.vm.prompt
                    font.pixelSize: 12
                    wrapMode: TextEdit.Wrap
                    padding: 4
                    onTextChanged: if (text !== editor.vm.prompt) editor.vm.prompt = text

                    background: Rectangle {
                        radius: 6
                        color: Theme.textBackground
                        border.width: 1
                        border.color: editor.vm.isOverLimit ? Theme.withAlpha(Theme.red, 0.5)
                                                            : Theme.withAlpha(Theme.primary, 0.1)
                    }
                }
                Text {
                    Layout.fillWidth: true
                    visible: editor.vm.showsPlaceholder
                    text: Texts.l("skills_placeholder")
                    color: Theme.secondary
                    font.pixelSize: 11
                    wrapMode: Text.WordWrap
                }
                Text {
                    text: editor.vm.counterText
                    color: editor.vm.isOverLimit ? Theme.red : Theme.secondary
                    font.pixelSize: 11
                    font.family: "monospace"
                }
            }
        }

        SettingsCard {
            Layout.fillWidth: true

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 12

                FieldLabel {
                    text: Texts.l("skills_tools")
                    font.pixelSize: 13
                }

                Repeater {
                    model: editor.vm.toolGroups

                    ColumnLayout {
                        id: toolRow
                        required property var modelData
                        Layout.fillWidth: true
                        spacing: 12

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 10

                            Item {
                                implicitWidth: 20
                                implicitHeight: 14

                                SymbolIcon {
                                    anchors.centerIn: parent
                                    symbol: toolRow.modelData.icon
                                    size: 14
                                    color: Theme.secondary
                                }
                            }
                            RowLayout {
                                spacing: 4

                                Text {
                                    Layout.alignment: Qt.AlignBaseline
                                    text: toolRow.modelData.name
                                    color: Theme.primary
                                    font.pixelSize: 14
                                }
                                Text {
                                    Layout.alignment: Qt.AlignBaseline
                                    visible: toolRow.modelData.subtitle.length > 0
                                    text: toolRow.modelData.subtitle
                                    color: Theme.secondary
                                    font.pixelSize: 11
                                }
                            }
                            Item {
                                Layout.fillWidth: true
                            }
                            Switch {
                                checked: toolRow.modelData.isOn
                                onToggled: editor.vm.setToolGroupEnabled(toolRow.modelData.id, checked)
                            }
                        }

                        Rectangle {
                            visible: toolRow.modelData.showsDivider
                            Layout.fillWidth: true
                            implicitHeight: 1
                            color: Theme.withAlpha(Theme.primary, 0.1)
                        }
                    }
                }
            }
        }

        AbstractButton {
            objectName: "saveButton"
            Layout.fillWidth: true
            implicitHeight: implicitContentHeight + topPadding + bottomPadding
            topPadding: 10
            bottomPadding: 10
            enabled: editor.vm.saveAllowed
            onClicked: editor.vm.save()

            // Over the word limit the button keeps its colour but does not
            // react: the red counter says why.
            background: Rectangle {
                radius: 8
                color: editor.vm.canSave ? Theme.accent : Theme.grey
            }
            contentItem: Text {
                text: Texts.l("memory_save_btn")
                color: Theme.accentText
                font.pixelSize: 16
                font.weight: Font.Medium
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }
}
