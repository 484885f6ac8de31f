import QtQuick
import QtQuick.Window
import Tarnel.App
import Tarnel.Core

// The settings window: sized to its pages, a title and a close button. The
// app keeps it after it is closed and shows it again as it was left. Its
// title follows the language like the pages do.
Window {
    id: window
    title: Texts.l("window_settings")

    // Makes the pages' models over the application's services.
    required property PageModels pages

    // The tab shown; the app may open the window on another one.
    property alias selectedTab: view.selectedTab

    width: 800
    height: 650
    minimumWidth: 800
    minimumHeight: 650
    maximumWidth: 800
    maximumHeight: 650
    flags: Qt.Window | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint

    SettingsView {
        id: view
        pages: window.pages
        anchors.fill: parent
    }
}
