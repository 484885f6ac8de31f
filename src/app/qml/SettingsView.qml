import QtQuick
import QtQuick.Controls
import Tarnel.App

// The settings pages. Only their frame is here yet: the page opens on its
// first tab, the account.
Page {
    property string selectedTab: "account"

    Label {
        anchors.centerIn: parent
        text: Texts.l("tab_account")
        font.pixelSize: 18
    }
}
