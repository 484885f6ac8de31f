pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnel.Core
import Tarnel.Skills

// The skills page: the user's skills with their switches, or in their place
// the skill editor; the generator opens over it in a sheet. Its view-model
// is made for it by its owner.
Item {
    id: page

    required property SkillsSettingsViewModel model

    implicitWidth: 560
    implicitHeight: saveError.height + (saveError.visible ? 16 : 0)
                    + (page.model.editor && editorSlot.count > 0 ? editorSlot.itemAt(0).implicitHeight : listPage.implicitHeight)

    // Above the list and the editor alike: the change just made was not kept.
    SaveErrorRow {
        id: saveError
        objectName: "skillsSaveError"
        width: parent.width
        height: visible ? implicitHeight : 0
        text: page.model.saveError
    }

    ColumnLayout {
        id: listPage
        visible: !page.model.editor
        y: saveError.height + (saveError.visible ? 16 : 0)
        width: parent.width
        spacing: 16

        SettingsSectionHeader {
            title: "Skills"
        }

        Text {
            Layout.fillWidth: true
            text: Texts.l("skills_subtitle")
            color: Theme.secondary
            font.pixelSize: 12
            wrapMode: Text.WordWrap
        }

        SettingsCard {
            visible: page.model.isEmpty
            Layout.fillWidth: true

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 10

                Text {
                    text: Texts.l("skills_empty")
                    color: Theme.secondary
                    font.pixelSize: 13
                }
                Text {
                    text: Texts.l("skills_examples_title")
                    color: Theme.secondary
                    font.pixelSize: 12
                    font.weight: Font.Medium
                }
                ColumnLayout {
                    spacing: 4

                    Repeater {
                        model: [["✉️", "skills_ex_email"], ["💪", "skills_ex_coach"],
                                ["✈️", "skills_ex_travel"], ["📝", "skills_ex_writer"]]

                        Text {
                            required property var modelData
                            text: modelData[0] + " " + Texts.l(modelData[1])
                            color: Theme.secondary
                            font.pixelSize: 12
                        }
                    }
                }
            }
        }

        Repeater {
            model: page.model.skills

            SettingsCard {
                id: card
                required property var modelData
                Layout.fillWidth: true

                RowLayout {
                    Layout.fillWidth: true

                    AbstractButton {
                        objectName: "editButton"
                        Layout.fillWidth: true
                        implicitWidth: implicitContentWidth
                        implicitHeight: implicitContentHeight
                        onClicked: page.model.edit(card.modelData.id)

                        contentItem: RowLayout {
                            Text {
                                text: card.modelData.icon
                                font.pixelSize: 20
                            }
                            Text {
                                Layout.fillWidth: true
                                text: card.modelData.name
                                color: Theme.primary
                                font.pixelSize: 14
                                font.weight: Font.Medium
                                elide: Text.ElideRight
                            }
                            SymbolIcon {
                                symbol: "chevron.right"
                                size: 11
                                color: Theme.secondary
                            }
                        }
                    }

                    Switch {
                        objectName: "enabledSwitch"
                        checked: card.modelData.isEnabled
                        // The store flips its own value; the row then shows it.
                        onToggled: page.model.toggle(card.modelData.id)
                    }

                    Button {
                        objectName: "deleteButton"
                        padding: 6
                        implicitWidth: implicitContentWidth + leftPadding + rightPadding
                        implicitHeight: implicitContentHeight + topPadding + bottomPadding
                        onClicked: page.model.remove(card.modelData.id)

                        contentItem: SymbolIcon {
                            symbol: "trash"
                            size: 12
                            color: Theme.red
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            enabled: page.model.canCreate
            opacity: enabled ? 1 : 0.4

            WideButton {
                objectName: "createWithAIButton"
                symbol: "sparkles"
                text: Texts.l("skills_create_ai")
                textColor: Theme.accentText
                fill: Theme.accent
                onClicked: page.model.createWithAI()
            }

            WideButton {
                objectName: "createManuallyButton"
                symbol: "plus.circle.fill"
                text: Texts.l("skills_create_manual")
                textColor: Theme.primary
                fill: Theme.controlBackground
                outline: Theme.withAlpha(Theme.grey, 0.3)
                onClicked: page.model.createManually()
            }
        }
    }

    // The editor while the view-model has one. A repeater, not a Loader: a
    // Loader makes its item in a context of its own, where a component of
    // this bound file cannot be made.
    Repeater {
        id: editorSlot
        model: page.model.editor !== null ? 1 : 0

        SkillEditorView {
            y: listPage.y
            width: page.width
            model: page.model.editor
        }
    }

    Popup {
        id: sheet
        objectName: "aiCreatorSheet"
        anchors.centerIn: Overlay.overlay
        modal: true
        focus: true
        padding: 0
        closePolicy: Popup.CloseOnEscape
        // Shown while the view-model says so; a close by Escape is reported back.
        visible: page.model.showAICreator
        onClosed: page.model.dismissAICreator()

        contentItem: AISkillCreatorView {
            model: page.model.aiCreator
        }
    }
}
