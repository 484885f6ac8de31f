import QtQuick
import QtQuick.Window
import Tarnel.Dictation

// The paste-mode chooser's window; its controller places it, sets its
// flags and hears the answer.
Window {
    id: window

    property color directColor: "#ff9500"
    property color modalColor: "#1f7cf4"

    // Room for the card and its shadow: longer texts or a wider font may
    // need more than the usual height.
    readonly property int neededHeight: Math.ceil(view.cardHeight) + 50

    // True for Auto-paste, false for Choose the app.
    signal chosen(bool direct)

    width: 370
    height: 420
    color: "transparent"

    PasteModeChoiceView {
        id: view
        anchors.fill: parent
        directColor: window.directColor
        modalColor: window.modalColor
        onChoice: direct => window.chosen(direct)
    }
}
