pragma ComponentBehavior: Bound
import QtQuick
import Tarnel.Onboarding

// Where the user is among the pages: one dot per page, the current one in
// the accent colour. The dots only show; they do not react.
Row {
    id: dots
    property int count: 1
    property int current: 0

    spacing: 8

    Repeater {
        model: parent.count

        Rectangle {
            required property int index
            objectName: "dot" + index
            width: 8
            height: 8
            radius: 4
            color: index === dots.current ? PageLook.accent : PageLook.faint
        }
    }
}
