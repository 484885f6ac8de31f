import QtQuick
import QtQuick.Window
import Tarnel.Dictation

// The floating button's window; its controller sizes, places and shows it.
Window {
    id: window

    property FABState fabState: null
    property FABViewState viewState: null

    width: 200
    height: 166
    color: "transparent"

    FABView {
        anchors.fill: parent
        fabState: window.fabState
        viewState: window.viewState
    }
}
