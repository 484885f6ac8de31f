import QtQuick
import QtQuick.Controls.impl
import Tarnel.Core

// One of this module's symbols (icons/<name>.svg), drawn in one colour.
IconImage {
    property string symbol
    property real size: 14

    source: symbol.length > 0 ? Qt.resolvedUrl("icons/" + symbol + ".svg") : ""
    sourceSize.width: size
    sourceSize.height: size
    color: Theme.primary
}
