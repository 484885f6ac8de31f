import QtQuick
import Tarnel.Core

// The title of a settings section, with room below it.
Text {
    property string title

    text: title
    color: Theme.primary
    font.pixelSize: 15
    font.weight: Font.DemiBold
    bottomPadding: 12
}
