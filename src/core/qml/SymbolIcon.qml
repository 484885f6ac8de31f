import QtQuick
import Tarnel.Core
import QtQuick.Controls.impl

// One of Tarnel's own symbols (icons/<name>.svg), drawn in one colour.
IconImage {
    property string symbol
    property real size: 14

    source: symbol.length > 0 ? Qt.resolvedUrl("icons/" + symbol + ".svg") : ""
    sourceSize.width: size
    sourceSize.height: size
    color: Theme.primary
}
