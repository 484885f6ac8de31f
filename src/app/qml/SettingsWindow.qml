import QtQuick
import QtQuick.Window

// The settings window: a fixed size, a title and a close button. The app
// keeps it after it is closed and shows it again as it was left.
Window {
    width: 750
    height: 550
    minimumWidth: 750
    minimumHeight: 550
    maximumWidth: 750
    maximumHeight: 550
    flags: Qt.Window | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint

    SettingsView {
        anchors.fill: parent
    }
}
