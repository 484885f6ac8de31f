pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnel.Core
import Tarnel.Settings

// The general page: the two global shortcuts, the microphone, the language
// of Tarnel's texts and the language the agent is told the user speaks.
// Every choice is stored at once.
ColumnLayout {
    id: page

    required property GeneralSettingsViewModel model

    spacing: 16

    SettingsSectionHeader {
        title: Texts.l("settings_general_title")
    }

    SettingsCard {
        Layout.fillWidth: true

        ShortcutRow {
            objectName: "dictationShortcutRow"
            Layout.fillWidth: true
            label: Texts.l("settings_dictation_shortcut")
            shortcutName: "toggleRecording"
            shortcuts: page.model.shortcuts
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.withAlpha(Theme.primary, 0.1)
        }
        ShortcutRow {
            objectName: "agentShortcutRow"
            Layout.fillWidth: true
            label: Texts.l("settings_agent_shortcut")
            shortcutName: "toggleAgentMode"
            shortcuts: page.model.shortcuts
        }
    }

    SettingsCard {
        Layout.fillWidth: true

        RowLayout {
            Layout.fillWidth: true

            SettingsRowLabel {
                Layout.fillWidth: true
                text: Texts.l("settings_microphone")
            }
            ComboBox {
                id: microphonePicker
                objectName: "microphonePicker"
                Layout.preferredWidth: 200
                model: page.model.microphoneOptions
                textRole: "name"
                currentIndex: page.model.microphoneIndex
                onActivated: (index) => page.model.selectMicrophone(index)
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.withAlpha(Theme.primary, 0.1)
        }
        RowLayout {
            Layout.fillWidth: true

            SettingsRowLabel {
                Layout.fillWidth: true
                text: Texts.l("settings_langue_app")
            }
            // Two segments whose names read the same in every language.
            Row {
                Layout.preferredWidth: 200

                Repeater {
                    model: [["fr", "Français"], ["en", "English"]]

                    Button {
                        required property var modelData
                        objectName: "appLanguage_" + modelData[0]
                        width: 100
                        text: modelData[1]
                        highlighted: page.model.appLanguage === modelData[0]
                        onClicked: page.model.setAppLanguage(modelData[0])
                    }
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.withAlpha(Theme.primary, 0.1)
        }
        RowLayout {
            Layout.fillWidth: true

            SettingsRowLabel {
                Layout.fillWidth: true
                text: Texts.l("settings_spoken_language")
            }
            ComboBox {
                objectName: "spokenLanguagePicker"
                Layout.preferredWidth: 200
                model: page.model.spokenLanguages
                currentIndex: page.model.spokenLanguageIndex
                onActivated: (index) => page.model.spokenLanguage = page.model.spokenLanguages[index]
            }
        }
    }
}
