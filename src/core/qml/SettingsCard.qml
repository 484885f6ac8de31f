import QtQuick
import Tarnel.Core
import QtQuick.Layouts

// A framed group of rows. Children go into a column (leading, 12 apart)
// inset by 16 on every side.
Rectangle {
    default property alias content: column.data

    implicitWidth: column.implicitWidth + 32
    implicitHeight: column.implicitHeight + 32
    radius: 8
    color: Theme.cardBackground
    border.width: 1
    border.color: Theme.withAlpha(Theme.primary, 0.08)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12
    }
}
