import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnel.Core
import Tarnel.Onboarding

// The about page's row that opens the tutorial again, from its first page,
// over the settings window. A new tutorial each time.
AbstractButton {
    id: row

    // Makes each tutorial's model.
    required property TutorialModels tutorials
    // The tutorial shown, while it is.
    property Window sheet: null
    readonly property bool showTutorial: sheet !== null

    padding: 0
    onClicked: open()

    function open() {
        if (sheet)
            return
        sheet = sheetComponent.createObject(null, { transientParent: row.Window.window,
                                                  tutorials: row.tutorials })
        sheet.visibleChanged.connect(function () {
            if (sheet && !sheet.visible) {
                const closed = sheet
                sheet = null
                closed.destroy()
            }
        })
        sheet.show()
        sheet.requestActivate()
    }

    Component {
        id: sheetComponent
        TutorialSheet {}
    }

    contentItem: RowLayout {
        PageSymbol {
            Layout.preferredWidth: 20
            symbol: "questionmark.circle"
            size: 14
            color: Theme.secondary
        }
        Text {
            text: Texts.l("tuto_0_title")
            color: Theme.primary
            font.pixelSize: 14
        }
        Item { Layout.fillWidth: true }
        PageSymbol {
            symbol: "chevron.right"
            size: 9
            color: Theme.withAlpha(Theme.primary, 0.3)
        }
    }
}
