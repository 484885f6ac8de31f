import QtQuick
import Tarnel.Core

// The small title above a field of the skills pages.
Text {
    color: Theme.primary
    font.pixelSize: 12
    font.weight: Font.Medium
}
