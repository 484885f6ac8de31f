pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tarnel.Core
import Tarnel.Onboarding
import Tarnel.Settings

// The about page: Tarnel's picture, name and version, and the product's
// legal, privacy and terms pages, and the row that opens the tutorial again.
ColumnLayout {
    id: page

    required property AboutSettingsViewModel model
    // Makes the model of each tutorial the help row opens.
    required property TutorialModels tutorials

    spacing: 16

    SettingsSectionHeader {
        title: Texts.l("settings_about_title")
    }

    SettingsCard {
        Layout.fillWidth: true

        RowLayout {
            spacing: 16

            Image {
                objectName: "appPicture"
                Layout.preferredWidth: 56
                Layout.preferredHeight: 56
                source: "qrc:/Tarnel/Settings/about/tarnel-about.svg"
                sourceSize.width: 112
                sourceSize.height: 112
                fillMode: Image.PreserveAspectFit
                smooth: true
            }
            ColumnLayout {
                spacing: 2

                Text {
                    text: page.model.productName
                    color: Theme.primary
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "aboutVersion"
                    text: page.model.versionText
                    color: Theme.secondary
                    font.pixelSize: 11
                }
            }
        }
    }

    SettingsCard {
        Layout.fillWidth: true

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8

            Repeater {
                model: page.model.links

                LinkRow {
                    required property var modelData
                    required property int index
                    objectName: "link_" + modelData.labelKey
                    Layout.fillWidth: true
                    symbol: modelData.icon
                    text: Texts.l(modelData.labelKey)
                    onClicked: page.model.openLink(index)
                }
            }
        }
    }

    TutorialHelpView {
        objectName: "tutorialHelpRow"
        tutorials: page.tutorials
        Layout.fillWidth: true
    }
}
