pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnel.Core
import Tarnel.Onboarding

// The tutorial: eight pages, from making an OpenAI key to making a skill.
// Only the shown page exists; each button slides the next page in from the
// trailing edge. Whoever shows the tutorial closes it on dismiss().
Rectangle {
    id: view

    // Chooses the first page when the view comes on screen.
    property int startSection: 0
    // The pages' state, made for this view by its owner.
    required property TutorialModel model
    readonly property int currentPage: model.currentPage
    readonly property int totalPages: model.totalPages

    // The final button: done() first, then dismiss().
    signal done()
    signal dismiss()

    implicitWidth: 540
    implicitHeight: 780
    color: PageLook.background

    onStartSectionChanged: model.startSection = startSection

    Connections {
        target: view.model
        function onFinished() {
            view.done()
            view.dismiss()
        }
    }

    // The start section's page is shown at once, without the slide.
    Component.onCompleted: {
        view.model.startSection = view.startSection
        view.model.applyStartSection()
        pages.push(view.pageComponent(view.model.currentPage), {}, StackView.Immediate)
        pageChanges.enabled = true
    }

    Connections {
        id: pageChanges
        target: view.model
        enabled: false
        function onCurrentPageChanged() { pages.replace(view.pageComponent(view.model.currentPage)) }
    }

    function pageComponent(page) {
        switch (page) {
        case 0: return stepsPage
        case 1: return linksPage
        case 2: return keyPage
        case 3: return actsPage
        case 4: return modesPage
        case 5: return knowsYouPage
        case 6: return skillsIntroPage
        }
        return skillCreationPage
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        StackView {
            id: pages
            objectName: "tutorialPages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            replaceEnter: Transition {
                NumberAnimation { property: "x"; from: pages.width; to: 0; duration: 300; easing.type: Easing.InOutQuad }
            }
            replaceExit: Transition {
                NumberAnimation { property: "x"; from: 0; to: -pages.width; duration: 300; easing.type: Easing.InOutQuad }
            }
        }

        PageDots {
            objectName: "tutorialDots"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            Layout.bottomMargin: 20
            count: view.model.totalPages
            current: view.model.currentPage
        }
    }

    Component {
        id: stepsPage

        TutorialPage {
            readonly property var info: view.model.pageInfo(0)
            objectName: "tutorialPage0"
            image: info.image
            caption: Texts.l(info.captionKey)
            buttonText: Texts.l(info.buttonKey)
            contentSpacing: 24
            onPressed: view.model.next()

            NumberedStepRow {
                Layout.fillWidth: true
                number: "1"
                title: Texts.l("tuto_0_step1_title")
                description: Texts.l("tuto_0_step1_desc")
            }
            NumberedStepRow {
                Layout.fillWidth: true
                number: "2"
                title: Texts.l("tuto_0_step2_title")
                description: Texts.l("tuto_0_step2_desc")
            }
            NumberedStepRow {
                Layout.fillWidth: true
                number: "3"
                title: Texts.l("tuto_0_step3_title")
                description: Texts.l("tuto_0_step3_desc")
            }
        }
    }

    Component {
        id: linksPage

        TutorialPage {
            readonly property var info: view.model.pageInfo(1)
            objectName: "tutorialPage1"
            image: info.image
            caption: Texts.l(info.captionKey)
            buttonText: Texts.l(info.buttonKey)
            contentSpacing: 20
            onPressed: view.model.next()

            Repeater {
                model: view.model.linkSteps

                LinkStepRow {
                    required property var modelData
                    Layout.fillWidth: true
                    number: modelData.number
                    text: Texts.l(modelData.textKey)
                    buttonText: modelData.buttonKey.length > 0 ? Texts.l(modelData.buttonKey) : ""
                    url: modelData.url
                    onOpenLink: (url) => view.model.openLink(url)
                }
            }
        }
    }

    Component {
        id: keyPage

        TutorialAPIKeyPage {
            id: apiKeyPage

            objectName: "tutorialPage2"
            model: view.model.keyPageModel(apiKeyPage)
            onNext: view.model.next()
        }
    }

    Component {
        id: actsPage

        TutorialPage {
            readonly property var info: view.model.pageInfo(3)
            objectName: "tutorialPage3"
            image: info.image
            caption: Texts.l(info.captionKey)
            buttonText: Texts.l(info.buttonKey)
            contentSpacing: 28
            onPressed: view.model.next()

            Text {
                Layout.fillWidth: true
                text: Texts.l("tuto_2_1_text")
                color: PageLook.secondary
                font.pixelSize: 16
                lineHeightMode: Text.FixedHeight
                lineHeight: PageLook.bodyLineHeight
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            ExampleRow { Layout.fillWidth: true; symbol: "envelope.fill"; tint: PageLook.blue; text: Texts.l("tuto_2_1_ex1") }
            ExampleRow { Layout.fillWidth: true; symbol: "music.note"; tint: PageLook.purple; text: Texts.l("tuto_2_1_ex2") }
            ExampleRow { Layout.fillWidth: true; symbol: "calendar"; tint: PageLook.orange; text: Texts.l("tuto_2_1_ex3") }
        }
    }

    Component {
        id: modesPage

        TutorialPage {
            readonly property var info: view.model.pageInfo(4)
            objectName: "tutorialPage4"
            image: info.image
            caption: Texts.l(info.captionKey)
            buttonText: Texts.l(info.buttonKey)
            contentSpacing: 24
            onPressed: view.model.next()

            NumberedStepRow {
                Layout.fillWidth: true
                number: "1"
                title: Texts.l("tuto_2_2_mode1_title")
                description: Texts.l("tuto_2_2_mode1_desc")
            }
            NumberedStepRow {
                Layout.fillWidth: true
                number: "2"
                title: Texts.l("tuto_2_2_mode2_title")
                description: Texts.l("tuto_2_2_mode2_desc")
            }
            Text {
                Layout.fillWidth: true
                text: Texts.l("tuto_2_2_shortcuts")
                color: PageLook.accent
                font.pixelSize: 16
                font.weight: Font.DemiBold
                lineHeightMode: Text.FixedHeight
                lineHeight: PageLook.bodyLineHeight
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
        }
    }

    Component {
        id: knowsYouPage

        TutorialPage {
            readonly property var info: view.model.pageInfo(5)
            objectName: "tutorialPage5"
            image: info.image
            caption: Texts.l(info.captionKey)
            buttonText: Texts.l(info.buttonKey)
            contentSpacing: 28
            onPressed: view.model.next()

            Text {
                Layout.fillWidth: true
                text: Texts.l("tuto_2_3_text")
                color: PageLook.secondary
                font.pixelSize: 16
                lineHeightMode: Text.FixedHeight
                lineHeight: PageLook.bodyLineHeight
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            ExampleRow { Layout.fillWidth: true; symbol: "briefcase.fill"; tint: PageLook.blue; text: Texts.l("tuto_2_3_ex1") }
            ExampleRow { Layout.fillWidth: true; symbol: "tshirt.fill"; tint: PageLook.purple; text: Texts.l("tuto_2_3_ex2") }
            ExampleRow { Layout.fillWidth: true; symbol: "calendar.badge.clock"; tint: PageLook.orange; text: Texts.l("tuto_2_3_ex3") }
        }
    }

    Component {
        id: skillsIntroPage

        TutorialPage {
            readonly property var info: view.model.pageInfo(6)
            objectName: "tutorialPage6"
            image: info.image
            caption: Texts.l(info.captionKey)
            buttonText: Texts.l(info.buttonKey)
            onPressed: view.model.next()

            Text {
                Layout.fillWidth: true
                text: Texts.l("tuto_3_1_text")
                color: PageLook.secondary
                font.pixelSize: 16
                lineHeightMode: Text.FixedHeight
                lineHeight: PageLook.bodyLineHeight
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
        }
    }

    Component {
        id: skillCreationPage

        TutorialSkillCreationPage {
            objectName: "tutorialPage7"
            onDone: view.model.finish()
        }
    }
}
