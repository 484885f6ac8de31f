import QtQuick
import QtQuick.Window
import Tarnel.Dictation

// The paste-target chooser's window; its controller places it, sets its
// flags and its message, and hears which row was chosen.
Window {
    id: window

    property PasteActionState pasteState: null
    property string message

    signal targetChosen(string targetId)

    width: 320
    height: 300
    color: "transparent"

    PasteActionView {
        anchors.fill: parent
        pasteState: window.pasteState
        message: window.message
        onAction: targetId => window.targetChosen(targetId)
    }
}
