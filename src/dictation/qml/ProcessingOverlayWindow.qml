import QtQuick
import QtQuick.Window
import Tarnel.Dictation

// The paste hint's window; its controller places it, sets its flags and
// its message.
Window {
    id: window

    property PasteHintState hintState: null
    property string message
    property string pasteKeys

    width: 420
    height: 60
    color: "transparent"

    PasteHintView {
        anchors.fill: parent
        hintState: window.hintState
        message: window.message
        pasteKeys: window.pasteKeys
    }
}
