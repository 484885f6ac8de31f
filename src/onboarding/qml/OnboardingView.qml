pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnel.Core
import Tarnel.Onboarding

// The first-launch pages: welcome, name and spoken language, why Tarnel,
// about you. Only the shown page exists; a new page slides in from the
// trailing edge while the old one leaves towards the leading edge.
Rectangle {
    id: view

    // Emitted once, when the user has finished the last page.
    signal dismiss()

    // The pages' state, made for this view by its owner.
    required property OnboardingModel model
    readonly property int currentPage: model.currentPage

    implicitWidth: 540
    implicitHeight: 780
    color: PageLook.background

    Connections {
        target: view.model
        function onDismissed() { view.dismiss() }
        function onCurrentPageChanged() { pages.replace(view.pageComponent(view.model.currentPage)) }
    }

    function pageComponent(page) {
        switch (page) {
        case 0: return welcomePage
        case 1: return namePage
        case 2: return whyPage
        case 3: return aboutPage
        }
        return null
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        StackView {
            id: pages
            objectName: "onboardingPages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            initialItem: welcomePage

            replaceEnter: Transition {
                NumberAnimation { property: "x"; from: pages.width; to: 0; duration: 300; easing.type: Easing.InOutQuad }
            }
            replaceExit: Transition {
                NumberAnimation { property: "x"; from: 0; to: -pages.width; duration: 300; easing.type: Easing.InOutQuad }
            }
        }

        PageDots {
            objectName: "onboardingDots"
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 24
            count: view.model.pageCount
            current: view.model.currentPage
        }
    }

    Component {
        id: welcomePage

        ColumnLayout {
            objectName: "welcomePage"
            spacing: 16

            HeroImage {
                Layout.fillWidth: true
                Layout.preferredHeight: 280
                name: "hello_tarnel_all"
            }
            Item { Layout.fillHeight: true }
            Text {
                Layout.fillWidth: true
                text: Texts.l("ob_welcome")
                color: PageLook.primary
                font.pixelSize: 28
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Text {
                Layout.fillWidth: true
                text: Texts.l("ob_welcome_desc")
                color: PageLook.secondary
                font.pixelSize: 17
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Item { Layout.fillHeight: true }
            PrimaryButton {
                objectName: "letsGoButton"
                Layout.fillWidth: true
                Layout.leftMargin: 60
                Layout.rightMargin: 60
                Layout.bottomMargin: 16
                text: Texts.l("ob_lets_go")
                onClicked: view.model.start()
            }
        }
    }

    Component {
        id: namePage

        ColumnLayout {
            objectName: "namePage"
            spacing: 16

            HeroImage {
                Layout.fillWidth: true
                Layout.preferredHeight: 200
                name: "your_name"
            }
            Item { Layout.fillHeight: true }
            Text {
                Layout.fillWidth: true
                text: Texts.l("ob_name_title")
                color: PageLook.primary
                font.pixelSize: 24
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Text {
                Layout.fillWidth: true
                text: Texts.l("ob_name_desc")
                color: PageLook.secondary
                font.pixelSize: 16
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: false
                Layout.preferredWidth: 280
                spacing: 14

                OnboardingField {
                    objectName: "firstNameField"
                    Layout.fillWidth: true
                    placeholderText: Texts.l("ob_firstname")
                    text: view.model.firstName
                    onTextEdited: view.model.firstName = text
                }
                OnboardingField {
                    objectName: "lastNameField"
                    Layout.fillWidth: true
                    placeholderText: Texts.l("ob_lastname")
                    text: view.model.lastName
                    onTextEdited: view.model.lastName = text
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: languageRow.implicitHeight + 12
                    radius: 8
                    color: PageLook.fieldBackground
                    border.width: 1
                    border.color: PageLook.fieldBorder

                    RowLayout {
                        id: languageRow
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        anchors.rightMargin: 6

                        Text {
                            text: Texts.l("onboarding_language")
                            color: PageLook.primary
                            font.pixelSize: 14
                        }
                        Item { Layout.fillWidth: true }
                        ComboBox {
                            objectName: "languagePicker"
                            Layout.preferredWidth: 140
                            model: view.model.languages
                            currentIndex: view.model.spokenLanguageIndex
                            // A stored name that is none of the items still shows.
                            displayText: view.model.spokenLanguage
                            onActivated: (index) => view.model.spokenLanguage = view.model.languages[index]
                        }
                    }
                }
            }
            Item { Layout.fillHeight: true }
            PrimaryButton {
                objectName: "saveNameButton"
                Layout.fillWidth: true
                Layout.leftMargin: 60
                Layout.rightMargin: 60
                Layout.bottomMargin: 16
                text: Texts.l("ob_continue")
                enabled: view.model.canSaveName
                onClicked: view.model.saveNameAndLanguage()
            }
        }
    }

    Component {
        id: whyPage

        ColumnLayout {
            objectName: "whyPage"
            spacing: 16

            HeroImage {
                Layout.fillWidth: true
                Layout.preferredHeight: 240
                name: "why_tarnel"
            }
            Item { Layout.fillHeight: true }
            Text {
                Layout.fillWidth: true
                text: Texts.l("ob_why_title")
                color: PageLook.primary
                font.pixelSize: 24
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 40
                Layout.rightMargin: 40
                spacing: 14

                FeatureRow {
                    Layout.fillWidth: true
                    symbol: "mic.fill"
                    tint: PageLook.blue
                    title: Texts.l("ob_feature1_title")
                    description: Texts.l("ob_feature1_desc")
                }
                FeatureRow {
                    Layout.fillWidth: true
                    symbol: "heart.fill"
                    tint: PageLook.pink
                    title: Texts.l("ob_feature2_title")
                    description: Texts.l("ob_feature2_desc")
                }
                FeatureRow {
                    Layout.fillWidth: true
                    symbol: "lock.fill"
                    tint: PageLook.green
                    title: Texts.l("ob_feature3_title")
                    description: Texts.l("ob_feature3_desc")
                }
            }
            Item { Layout.fillHeight: true }
            PrimaryButton {
                objectName: "whyContinueButton"
                Layout.fillWidth: true
                Layout.leftMargin: 60
                Layout.rightMargin: 60
                Layout.bottomMargin: 16
                text: Texts.l("ob_continue")
                onClicked: view.model.showAboutYou()
            }
        }
    }

    Component {
        id: aboutPage

        ScrollView {
            id: aboutScroll
            objectName: "aboutPage"
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn

            ColumnLayout {
                width: aboutScroll.availableWidth
                spacing: 16

                HeroImage {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 200
                    name: "about_you"
                }
                Text {
                    Layout.fillWidth: true
                    text: Texts.l("ob_about_title")
                    color: PageLook.primary
                    font.pixelSize: 24
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                Text {
                    Layout.fillWidth: true
                    text: Texts.l("ob_about_desc")
                    color: PageLook.secondary
                    font.pixelSize: 14
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                Repeater {
                    model: [
                        { label: "ob_job", placeholder: "ob_job_placeholder", field: "job" },
                        { label: "ob_music", placeholder: "ob_music_placeholder", field: "musicGenre" },
                        { label: "ob_relax", placeholder: "ob_relax_placeholder", field: "relaxWay" },
                        { label: "ob_objective", placeholder: "ob_objective_placeholder", field: "objective" }
                    ]

                    ColumnLayout {
                        id: fieldBlock
                        required property var modelData
                        Layout.fillWidth: true
                        Layout.leftMargin: 40
                        Layout.rightMargin: 40
                        spacing: 6

                        Text {
                            Layout.fillWidth: true
                            text: Texts.l(fieldBlock.modelData.label)
                            color: PageLook.primary
                            font.pixelSize: 15
                            font.weight: Font.Medium
                            wrapMode: Text.Wrap
                        }
                        OnboardingField {
                            objectName: fieldBlock.modelData.field + "Field"
                            Layout.fillWidth: true
                            font.pixelSize: 14
                            placeholderText: Texts.l(fieldBlock.modelData.placeholder)
                            text: view.model[fieldBlock.modelData.field]
                            onTextEdited: view.model[fieldBlock.modelData.field] = text
                        }
                    }
                }
                PrimaryButton {
                    objectName: "finishButton"
                    Layout.fillWidth: true
                    Layout.leftMargin: 60
                    Layout.rightMargin: 60
                    Layout.bottomMargin: 20
                    text: Texts.l("ob_continue")
                    onClicked: view.model.finish()
                }
            }
        }
    }
}
