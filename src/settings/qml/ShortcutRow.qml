import QtQuick
import QtQuick.Layouts
import Tarnel.Core
import Tarnel.Settings

// One global shortcut: its label and a field that records a new chord when
// clicked. The field says why a chord was refused.
RowLayout {
    id: row

    property string label
    property string shortcutName
    // Where the chord is read and stored.
    required property ShortcutSettings shortcuts
    readonly property alias recorder: recorder

    spacing: 8

    Text {
        Layout.preferredWidth: 160
        text: row.label
        color: Theme.primary
        font.pixelSize: 13
        elide: Text.ElideRight
    }

    Rectangle {
        id: field
        implicitWidth: Math.max(150, shown.implicitWidth + 24)
        implicitHeight: shown.implicitHeight + 16
        radius: 6
        color: Theme.textBackground
        border.width: recorder.recording || recorder.activeFocus ? 2 : 1
        border.color: recorder.recording ? Theme.accent : Theme.withAlpha(Theme.primary, 0.1)

        ShortcutRecorder {
            id: recorder
            objectName: "recorder_" + row.shortcutName
            anchors.fill: parent
            shortcutName: row.shortcutName
            shortcuts: row.shortcuts
        }

        Text {
            id: shown
            anchors.centerIn: parent
            text: recorder.displayText
            color: recorder.recording ? Theme.secondary : Theme.primary
            font.pixelSize: 13
            font.family: "monospace"
        }
    }

    Text {
        Layout.fillWidth: true
        visible: recorder.problem.length > 0
        text: recorder.problem
        color: Theme.red
        font.pixelSize: 11
        wrapMode: Text.Wrap
    }

    Item {
        Layout.fillWidth: true
        visible: recorder.problem.length === 0
    }
}
