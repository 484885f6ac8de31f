import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnel.Core
import Tarnel.Onboarding

// The tutorial's key page: the key is pasted, tested, and kept in the
// keyring when good; then the button moves on.
ColumnLayout {
    id: page

    // Made by the tutorial's model for this page.
    required property TutorialAPIKeyModel model

    readonly property bool keyValid: model.keyState === TutorialAPIKeyModel.Valid
    readonly property bool keyFailed: model.keyFailed

    signal next()

    spacing: 16

    Connections {
        target: page.model
        function onNext() { page.next() }
    }

    TutorialHeader {
        Layout.fillWidth: true
        image: "hello_tarnel_all"
        caption: Texts.l("tuto_img_1_3")
    }
    Item { Layout.fillHeight: true }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 60
        Layout.rightMargin: 60
        spacing: 10

        RowLayout {
            Layout.fillWidth: true

            TextField {
                objectName: "keyField"
                Layout.fillWidth: true
                echoMode: TextInput.Password
                placeholderText: page.model.placeholder
                placeholderTextColor: PageLook.withAlpha(PageLook.primary, 0.35)
                color: PageLook.primary
                font.pixelSize: 16
                font.family: "monospace"
                padding: 10
                selectByMouse: true
                text: page.model.apiKey
                onTextEdited: page.model.apiKey = text
                background: Rectangle {
                    radius: 8
                    color: PageLook.fieldBackground
                    border.width: 1
                    border.color: page.keyValid ? PageLook.withAlpha(PageLook.green, 0.5)
                                : page.keyFailed ? PageLook.withAlpha(PageLook.red, 0.5)
                                : PageLook.fieldBorder
                }
            }
            BusyIndicator {
                objectName: "keySpinner"
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
                visible: page.model.isValidating
                running: visible
            }
            PageSymbol {
                objectName: "keyValidMark"
                visible: !page.model.isValidating && page.keyValid
                symbol: "checkmark.circle.fill"
                size: 20
                color: PageLook.green
            }
        }
        Text {
            Layout.fillWidth: true
            text: Texts.l("tuto_1_3_desc")
            color: PageLook.secondary
            font.pixelSize: 16
            lineHeightMode: Text.FixedHeight
            lineHeight: PageLook.bodyLineHeight
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "keyError"
            Layout.fillWidth: true
            visible: page.keyFailed
            text: page.model.errorText
            color: PageLook.red
            font.pixelSize: 16
            lineHeightMode: Text.FixedHeight
            lineHeight: PageLook.bodyLineHeight
            wrapMode: Text.Wrap
        }
    }
    Item { Layout.fillHeight: true }
    PrimaryButton {
        objectName: "keyButton"
        Layout.fillWidth: true
        Layout.leftMargin: 60
        Layout.rightMargin: 60
        Layout.bottomMargin: 8
        text: Texts.l(page.model.buttonKey)
        enabled: page.model.canPress
        inactiveColor: PageLook.grey
        onClicked: page.model.press()
    }
}
