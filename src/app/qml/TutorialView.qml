import QtQuick
import QtQuick.Controls
import Tarnel.App
import Tarnel.Core

// The tutorial's pages. Only their frame is here yet: eight pages, opened at
// the first one of the first section, with no completion action.
Page {
    property int startSection: 0
    property int currentPage: 0
    readonly property int pageCount: 8

    Label {
        anchors.centerIn: parent
        text: Texts.l("tuto_0_title")
        font.pixelSize: 18
    }
}
