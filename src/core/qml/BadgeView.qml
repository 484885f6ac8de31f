import QtQuick
import Tarnel.Core

// A short status label in a capsule. Only the outline variant has a border.
Rectangle {
    id: badge

    enum BadgeVariant { Default, Secondary, Outline, Success }

    property string text
    property int variant: BadgeView.Default

    readonly property color textColor: variant === BadgeView.Success ? Theme.green
        : variant === BadgeView.Secondary ? Theme.secondary : Theme.primary

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 6
    radius: height / 2
    color: variant === BadgeView.Default ? Theme.withAlpha(Theme.primary, 0.08)
        : variant === BadgeView.Secondary ? Theme.withAlpha(Theme.primary, 0.04)
        : variant === BadgeView.Success ? Theme.withAlpha(Theme.green, 0.1)
        : "transparent"
    border.width: variant === BadgeView.Outline ? 1 : 0
    border.color: variant === BadgeView.Outline ? Theme.withAlpha(Theme.primary, 0.15) : "transparent"

    Text {
        id: label
        anchors.centerIn: parent
        text: badge.text
        color: badge.textColor
        font.pixelSize: 10
        font.weight: Font.Medium
    }
}
