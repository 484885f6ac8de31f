pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnel.Core
import Tarnel.Settings

// The API key and model page: the OpenAI key, tested before it is kept in
// the keyring, and the model the agent talks to.
ColumnLayout {
    id: page

    required property OpenAISettingsViewModel model

    readonly property bool keyValid: model.keyState === OpenAISettingsViewModel.Valid
    readonly property bool keyFailed: model.keyFailed

    spacing: 16

    SettingsSectionHeader {
        title: "OpenAI"
    }

    SettingsCard {
        Layout.fillWidth: true

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8

            Text {
                text: Texts.l("api_openai_key_title")
                color: Theme.primary
                font.pixelSize: 14
                font.weight: Font.Medium
            }
            Text {
                Layout.fillWidth: true
                text: Texts.l("api_openai_key_desc")
                color: Theme.secondary
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.fillWidth: true

                TextField {
                    id: keyField
                    objectName: "keyField"
                    Layout.fillWidth: true
                    echoMode: TextInput.Password
                    placeholderText: "sk-..."
                    font.pixelSize: 13
                    font.family: "monospace"
                    padding: 8
                    text: page.model.apiKey
                    onTextEdited: page.model.apiKey = text
                    // Return tests the key, as the button does.
                    onAccepted: page.model.testKey()
                    background: Rectangle {
                        radius: 6
                        color: Theme.textBackground
                        border.width: 1
                        border.color: page.keyValid ? Theme.withAlpha(Theme.green, 0.5)
                                    : page.keyFailed ? Theme.withAlpha(Theme.red, 0.5)
                                    : Theme.withAlpha(Theme.primary, 0.1)
                    }
                }

                Button {
                    id: testButton
                    objectName: "testButton"
                    enabled: page.model.canTest
                    onClicked: page.model.testKey()

                    // Sized by the label row, its second child: an id in here
                    // would build the style's own content item first.
                    contentItem: Item {
                        implicitWidth: Math.max(children[1].implicitWidth, 16)
                        implicitHeight: Math.max(children[1].implicitHeight, 16)

                        BusyIndicator {
                            anchors.centerIn: parent
                            width: 18
                            height: 18
                            running: page.model.isValidating
                            visible: running
                        }
                        RowLayout {
                            anchors.centerIn: parent
                            visible: !page.model.isValidating
                            spacing: 4

                            SymbolIcon {
                                visible: page.keyValid
                                symbol: "checkmark.circle.fill"
                                size: 13
                                color: Theme.green
                            }
                            Text {
                                text: page.keyValid ? Texts.l("api_key_validated") : Texts.l("api_key_test")
                                color: page.keyValid ? Theme.green : Theme.primary
                                opacity: testButton.enabled ? 1 : 0.4
                                font.pixelSize: 12
                            }
                        }
                    }
                }
            }
            Text {
                objectName: "keyError"
                Layout.fillWidth: true
                visible: page.keyFailed
                text: page.model.errorText
                color: Theme.red
                font.pixelSize: 11
                wrapMode: Text.Wrap
            }
        }
    }

    SettingsCard {
        Layout.fillWidth: true

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8

            Text {
                text: Texts.l("api_model_title")
                color: Theme.primary
                font.pixelSize: 14
                font.weight: Font.Medium
            }
            Text {
                Layout.fillWidth: true
                text: Texts.l("api_model_desc")
                color: Theme.secondary
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
            Repeater {
                model: page.model.modelOptions

                RadioButton {
                    required property var modelData
                    objectName: "model_" + modelData.id
                    text: Texts.l(modelData.labelKey)
                    checked: page.model.llmModel === modelData.id
                    onClicked: page.model.selectModel(modelData.id)
                }
            }
        }
    }
}
