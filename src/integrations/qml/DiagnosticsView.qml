pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnel.Core
import Tarnel.Integrations

// The diagnostics page: the essential and the services checks, one row
// each, the summary once a run has ended and the button that runs them
// again. A run starts when the page is made; its runner is made for it by
// its owner.
Item {
    id: page

    required property DiagnosticsRunner model

    readonly property color orange: Theme.isDark ? "#ff9f0a" : "#c05a00"

    implicitWidth: 560
    implicitHeight: column.implicitHeight

    Component.onCompleted: page.model.runChecks()

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 16

        SettingsSectionHeader {
            title: Texts.l("diag_title")
        }

        Repeater {
            model: [
                { group: "essential", title: Texts.l("diag_essential") },
                { group: "services", title: Texts.l("diag_services") }
            ]

            SettingsCard {
                id: card
                required property var modelData
                Layout.fillWidth: true

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4

                    Text {
                        text: card.modelData.title
                        color: Theme.secondary
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        bottomPadding: 4
                    }

                    Repeater {
                        id: rows
                        readonly property var checks: card.modelData.group === "essential"
                                                      ? page.model.essentialChecks : page.model.serviceChecks
                        // Made once for the number of rows: a result that lands updates its row in
                        // place, so a button under the pointer is never remade between the press and
                        // the release.
                        model: rows.checks.length

                        DiagnosticRow {
                            required property int index
                            objectName: "check_" + card.modelData.group + "_" + index
                            check: rows.checks[index]
                            onActionClicked: page.model.triggerAction(card.modelData.group, index)
                        }
                    }
                }
            }
        }

        Text {
            objectName: "summary"
            Layout.alignment: Qt.AlignHCenter
            visible: page.model.showsSummary
            text: page.model.summary
            color: page.model.allPassed ? Theme.green : page.orange
            font.pixelSize: 14
            font.weight: Font.Medium
        }

        AbstractButton {
            id: rerun
            objectName: "rerunButton"
            Layout.fillWidth: true
            enabled: !page.model.isRunning
            topPadding: 10
            bottomPadding: 10
            implicitHeight: implicitContentHeight + topPadding + bottomPadding
            onClicked: page.model.runChecks()

            background: Rectangle {
                radius: 8
                color: page.model.isRunning ? Theme.grey : Theme.accent
            }

            // Sized by its one child: an id in here would build the style's
            // own content item first.
            contentItem: Item {
                implicitHeight: children[0].implicitHeight

                RowLayout {
                    anchors.centerIn: parent
                    spacing: 6

                    StatusSymbol {
                        symbol: "arrow.clockwise"
                        size: 14
                        color: "white"
                    }
                    Text {
                        text: Texts.l("diag_relaunch")
                        color: "white"
                        font.pixelSize: 14
                        font.weight: Font.Medium
                    }
                }
            }
        }
    }
}
