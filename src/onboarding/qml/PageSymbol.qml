import QtQuick
import QtQuick.Controls.impl
import Tarnel.Onboarding

// A symbol drawn in one colour: the pages' own (icons/) or, for the others,
// Tarnel.Core's.
IconImage {
    property string symbol
    property real size: 16

    readonly property var ownSymbols: ["mic.fill", "heart.fill", "lock.fill", "briefcase.fill", "tshirt.fill",
        "calendar.badge.clock", "wrench.and.screwdriver", "chevron.up", "chevron.down", "questionmark.circle"]

    source: symbol.length === 0 ? ""
          : ownSymbols.indexOf(symbol) >= 0 ? Qt.resolvedUrl("icons/" + symbol + ".svg")
          : "qrc:/Tarnel/Core/qml/icons/" + symbol + ".svg"
    sourceSize.width: size
    sourceSize.height: size
    color: PageLook.primary
}
