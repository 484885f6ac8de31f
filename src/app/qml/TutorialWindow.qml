import QtQuick
import QtQuick.Window

// The tutorial window: a fixed size, a title and a close button.
Window {
    width: 540
    height: 780
    minimumWidth: 540
    minimumHeight: 780
    maximumWidth: 540
    maximumHeight: 780
    flags: Qt.Window | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    title: "Tarnel"

    TutorialView {
        anchors.fill: parent
    }
}
