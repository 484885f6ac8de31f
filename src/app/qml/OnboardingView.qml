import QtQuick
import QtQuick.Controls
import Tarnel.App
import Tarnel.Core

// The first-launch pages. Only their last step is here yet: one button that
// ends the onboarding.
Page {
    id: view

    // Emitted once, when the user has finished the last page.
    signal dismiss()

    property bool finished: false

    function finish() {
        if (finished)
            return
        finished = true
        dismiss()
    }

    Column {
        anchors.centerIn: parent
        spacing: 24

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Tarnel"
            font.pixelSize: 28
            font.bold: true
        }

        Button {
            objectName: "finishButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: Texts.l("ob_continue")
            onClicked: view.finish()
        }
    }
}
