pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnel.Core
import Tarnel.Settings

// The appearance page: the floating button's switch and size, whether
// automatic paste works in this session, and how dictated text is pasted.
ColumnLayout {
    id: page

    required property AppearanceSettingsViewModel model

    spacing: 16

    SettingsSectionHeader {
        title: Texts.l("settings_appearance_title")
    }

    SettingsCard {
        Layout.fillWidth: true

        RowLayout {
            Layout.fillWidth: true

            SettingsRowLabel {
                Layout.fillWidth: true
                text: Texts.l("settings_show_fab")
            }
            Switch {
                objectName: "fabSwitch"
                checked: page.model.showsFloatingButton
                onToggled: page.model.showsFloatingButton = checked
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.withAlpha(Theme.primary, 0.1)
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            SettingsRowLabel {
                text: Texts.l("settings_button_size")
            }
            RowLayout {
                Layout.fillWidth: true

                SymbolIcon {
                    symbol: "circle"
                    size: 9
                    color: Theme.secondary
                }
                Slider {
                    id: sizeSlider
                    objectName: "fabSizeSlider"
                    Layout.fillWidth: true
                    from: 40
                    to: 100
                    stepSize: 5
                    snapMode: Slider.SnapAlways
                    value: page.model.fabSize
                    onMoved: page.model.fabSize = value
                }
                SymbolIcon {
                    symbol: "circle.fill"
                    size: 13
                    color: Theme.secondary
                }
            }
            Text {
                objectName: "fabSizeText"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: page.model.pixelsText
                color: Theme.withAlpha(Theme.primary, 0.7)
                font.pixelSize: 12
            }
        }
    }

    SettingsCard {
        objectName: "accessibilityCard"
        Layout.fillWidth: true
        // The session can change between two visits: look again each time.
        onVisibleChanged: if (visible) page.model.refreshAccessibilityStatus()
        Component.onCompleted: page.model.refreshAccessibilityStatus()

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            SymbolIcon {
                Layout.alignment: Qt.AlignTop
                symbol: page.model.accessibilityGranted ? "checkmark.shield" : "xmark.shield"
                size: 18
                color: Theme.secondary
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Text {
                    text: Texts.l("settings_accessibility_status")
                    color: Theme.primary
                    font.pixelSize: 13
                }
                Text {
                    objectName: "accessibilityState"
                    text: page.model.accessibilityGranted ? Texts.l("onboarding_accessibility_granted")
                                                          : Texts.l("onboarding_accessibility_not_granted")
                    color: Theme.withAlpha(Theme.primary, 0.7)
                    font.pixelSize: 12
                }
                Text {
                    objectName: "accessibilityExplanation"
                    Layout.fillWidth: true
                    visible: !page.model.accessibilityGranted
                    text: page.model.accessibilityExplanation
                    color: Theme.withAlpha(Theme.primary, 0.7)
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    SettingsCard {
        Layout.fillWidth: true

        Text {
            Layout.fillWidth: true
            text: Texts.l("paste_choice_title")
            color: Theme.primary
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }

        Repeater {
            model: [
                { direct: true, mode: AppearanceSettingsViewModel.Direct,
                  title: "paste_choice_direct_title", detail: "paste_choice_direct_desc" },
                { direct: false, mode: AppearanceSettingsViewModel.ChooseApp,
                  title: "paste_choice_modal_title", detail: "paste_choice_modal_desc" }
            ]

            RadioButton {
                id: option
                required property var modelData
                objectName: modelData.direct ? "pasteModeDirect" : "pasteModeChoose"
                Layout.fillWidth: true
                // Places the indicator at the start and names the option.
                text: Texts.l(modelData.title)
                checked: page.model.pasteMode === modelData.mode
                onClicked: page.model.setPasteModeDirect(modelData.direct)

                // The title and its explanation, clear of the indicator. Sized
                // by its one child: an id in here would build the style's own
                // content item first.
                contentItem: Item {
                    readonly property real inset: option.indicator ? option.indicator.width + option.spacing : 0
                    implicitWidth: inset + children[0].implicitWidth
                    implicitHeight: children[0].implicitHeight

                    ColumnLayout {
                        x: parent.inset
                        width: parent.width - parent.inset
                        spacing: 1

                        Text {
                            Layout.fillWidth: true
                            text: option.text
                            color: Theme.primary
                            font.pixelSize: 13
                        }
                        Text {
                            Layout.fillWidth: true
                            text: Texts.l(option.modelData.detail)
                            color: Theme.secondary
                            font.pixelSize: 11
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
        }
    }
}
