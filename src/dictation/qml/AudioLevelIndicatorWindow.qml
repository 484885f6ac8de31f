import QtQuick
import QtQuick.Window
import Tarnel.Dictation

// The level panel's window; its controller places it and sets its flags.
Window {
    id: window

    property AudioLevelIndicatorState levelState: null

    width: 420
    height: 42
    color: "transparent"

    AudioLevelIndicatorView {
        anchors.fill: parent
        levelState: window.levelState
    }
}
