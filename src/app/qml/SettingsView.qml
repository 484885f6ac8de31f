pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnel.App
import Tarnel.Core
import Tarnel.Integrations
import Tarnel.Settings
import Tarnel.Skills

// The settings pages: a sidebar of the eight tabs and, beside it, the page
// of the selected tab in a scrolling area. A page is made each time its tab
// is shown, and made again in the new language when "app_language" changes;
// the selected tab stays. The window opens on the account tab.
Page {
    id: view

    property string selectedTab: "account"
    // Makes the window's model and each page's, when the page is made.
    required property PageModels pages
    readonly property SettingsViewModel settings: pages.settings(view)

    Connections {
        target: view.settings
        // The shown page starts over in the new language, with fresh state.
        function onTabsChanged() { page.show() }
    }
    onSelectedTabChanged: page.show()

    function pageComponent(tab) {
        switch (tab) {
        case "api": return apiPage
        case "tarnel": return myInfoPage
        case "skills": return skillsPage
        case "integrations": return integrationsPage
        case "appearance": return appearancePage
        case "diagnostic": return diagnosticPage
        case "about": return aboutPage
        default: return generalPage
        }
    }

    background: Rectangle {
        color: Theme.windowBackground
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.preferredWidth: 190
            Layout.fillHeight: true
            color: Theme.windowBackground

            ColumnLayout {
                anchors.fill: parent
                anchors.topMargin: 12
                anchors.leftMargin: 6
                anchors.rightMargin: 6
                spacing: 2

                SidebarTabs {
                    model: view.settings.tabs
                    selectedTab: view.selectedTab
                    onTabClicked: id => view.selectedTab = id
                }
                Item {
                    Layout.fillHeight: true
                }
                Text {
                    objectName: "versionText"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.bottomMargin: 12
                    text: view.settings.versionText
                    color: Theme.withAlpha(Theme.primary, 0.35)
                    font.pixelSize: 10
                    font.family: "monospace"
                }
            }
        }

        Rectangle {
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: Theme.withAlpha(Theme.primary, 0.1)
        }

        ScrollView {
            id: content
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AsNeeded

            background: Rectangle {
                color: Theme.withAlpha(Theme.controlBackground, 0.3)
            }

            Item {
                width: content.availableWidth
                implicitHeight: page.y + page.height + 24

                // A setting changed on any page that could not be written.
                SaveErrorRow {
                    id: settingsError
                    objectName: "settingsSaveError"
                    x: 24
                    y: 24
                    width: parent.width - 48
                    text: view.settings.writeError
                }

                // Holds the one page shown; the page before it goes.
                StackView {
                    id: page
                    x: 24
                    y: settingsError.visible ? settingsError.y + settingsError.height + 16 : 24
                    width: parent.width - 48
                    height: currentItem ? currentItem.implicitHeight : 0

                    function show() {
                        replace(null, view.pageComponent(view.selectedTab), {}, StackView.Immediate)
                    }

                    Component.onCompleted: show()
                }
            }
        }
    }

    Component {
        id: generalPage
        GeneralCombinedView {
            id: generalView
            model: view.pages.general(generalView)
            objectName: "generalPage"
        }
    }
    Component {
        id: apiPage
        OpenAISettingsView {
            id: openAIView
            model: view.pages.openAI(openAIView)
            objectName: "apiPage"
        }
    }
    Component {
        id: myInfoPage
        MyInfoView {
            id: myInfoView
            model: view.pages.myInfo(myInfoView)
            objectName: "myInfoPage"
        }
    }
    Component {
        id: skillsPage
        SkillsSettingsView {
            id: skillsView
            model: view.pages.skills(skillsView)
            objectName: "skillsPage"
        }
    }
    Component {
        id: integrationsPage
        IntegrationsView {
            id: integrationsView
            model: view.pages.integrations(integrationsView)
            objectName: "integrationsPage"
        }
    }
    Component {
        id: appearancePage
        AppearanceSettingsView {
            id: appearanceView
            model: view.pages.appearance(appearanceView)
            objectName: "appearancePage"
        }
    }
    Component {
        id: diagnosticPage
        DiagnosticsView {
            id: diagnosticsView
            model: view.pages.diagnostics(diagnosticsView)
            objectName: "diagnosticPage"
        }
    }
    Component {
        id: aboutPage
        AboutSettingsView {
            id: aboutView
            model: view.pages.about(aboutView)
            tutorials: view.pages.tutorials()
            objectName: "aboutPage"
        }
    }
}
