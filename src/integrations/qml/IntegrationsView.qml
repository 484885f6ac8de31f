import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnel.Core
import Tarnel.Integrations

// The integrations page: Notion (through its consent page or a pasted
// internal token), Spotify and Google, and the calendar and address book
// consents. Its view-model is made for it by its owner.
Item {
    id: page

    required property IntegrationsViewModel model

    readonly property bool notionConnected: page.model.notion.isConnected
    readonly property bool spotifyConnected: page.model.spotify.isConnected
    readonly property bool googleConnected: page.model.google.isConnected

    implicitWidth: 560
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 16

        SettingsSectionHeader {
            title: Texts.l("tab_integrations")
        }

        IntegrationCard {
            objectName: "notionCard"
            title: "Notion"
            badgeText: page.model.notionBadge
            description: Texts.l("integration_notion_desc")
            buttonName: "notionButton"
            buttonText: page.notionConnected ? Texts.l("integration_disconnect") : Texts.l("integration_connect")
            buttonDestructive: page.notionConnected
            buttonEnabled: page.notionConnected || !page.model.notion.isAuthorizing
            onButtonClicked: page.notionConnected ? page.model.disconnectNotion() : page.model.connectNotion()

            ColumnLayout {
                Layout.fillWidth: true
                visible: !page.notionConnected
                spacing: 8

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: Theme.withAlpha(Theme.primary, 0.1)
                }

                AbstractButton {
                    objectName: "manualTokenToggle"
                    implicitWidth: implicitContentWidth
                    implicitHeight: implicitContentHeight
                    onClicked: page.model.toggleManualToken()

                    contentItem: Text {
                        text: page.model.useManualToken ? Texts.l("integration_manual_token_hide")
                                                        : Texts.l("integration_manual_token_show")
                        color: Theme.secondary
                        font.pixelSize: 11
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    visible: page.model.useManualToken
                    spacing: 8

                    TextField {
                        objectName: "manualTokenField"
                        Layout.fillWidth: true
                        echoMode: TextInput.Password
                        placeholderText: page.model.manualTokenPlaceholder
                        font.pixelSize: 12
                        text: page.model.notionToken
                        onTextEdited: page.model.notionToken = text
                    }
                    Button {
                        objectName: "manualTokenConnect"
                        text: page.model.isConnecting ? "..." : Texts.l("integration_connect")
                        enabled: page.model.canConnectManualToken
                        font.pixelSize: 11
                        onClicked: page.model.connectManualToken()
                    }
                }

                Text {
                    objectName: "notionStatus"
                    Layout.fillWidth: true
                    visible: page.model.notionStatus.length > 0
                    text: page.model.notionStatus
                    color: page.model.notionStatusIsSuccess ? Theme.green : Theme.red
                    font.pixelSize: 11
                    wrapMode: Text.WordWrap
                }

                Text {
                    Layout.fillWidth: true
                    visible: !!page.model.notion.error
                    text: page.model.notion.error
                    color: Theme.red
                    font.pixelSize: 11
                    wrapMode: Text.WordWrap
                }
            }
        }

        IntegrationCard {
            objectName: "spotifyCard"
            title: "Spotify"
            badgeText: page.spotifyConnected ? Texts.l("integration_connected") : ""
            description: Texts.l("integration_spotify_desc")
            buttonName: "spotifyButton"
            buttonText: page.spotifyConnected ? Texts.l("integration_disconnect") : Texts.l("integration_connect")
            buttonDestructive: page.spotifyConnected
            buttonEnabled: page.spotifyConnected || !page.model.spotify.isAuthorizing
            onButtonClicked: page.spotifyConnected ? page.model.disconnectSpotify() : page.model.connectSpotify()
            details: [
                BadgeView {
                    objectName: "premiumBadge"
                    visible: !page.spotifyConnected
                    text: Texts.l("integration_spotify_premium")
                    variant: BadgeView.Outline
                }
            ]

            Text {
                Layout.fillWidth: true
                visible: !!page.model.spotify.error
                text: page.model.spotify.error
                color: Theme.red
                font.pixelSize: 11
                wrapMode: Text.WordWrap
            }
        }

        IntegrationCard {
            objectName: "googleCard"
            title: "Google"
            badgeText: page.model.googleBadge
            description: page.model.googleDescription
            buttonName: "googleButton"
            // There is no way to disconnect Google from here.
            buttonText: page.googleConnected ? "" : Texts.l("integration_connect")
            buttonEnabled: !page.model.google.isAuthorizing
            onButtonClicked: page.model.connectGoogle()

            Text {
                Layout.fillWidth: true
                visible: !!page.model.google.error
                text: page.model.google.error
                color: Theme.red
                font.pixelSize: 11
                wrapMode: Text.WordWrap
            }
        }

        IntegrationCard {
            objectName: "calendarCard"
            title: Texts.l("diag_calendar")
            badgeText: page.model.calendarAuthorized ? Texts.l("integration_connected") : ""
            description: Texts.l("integration_calendar_desc")
            buttonName: "calendarButton"
            buttonText: page.model.calendarAuthorized ? "" : Texts.l("diag_authorize")
            onButtonClicked: page.model.requestCalendarAccess()
        }

        IntegrationCard {
            objectName: "contactsCard"
            title: Texts.l("diag_contacts")
            badgeText: page.model.contactsAuthorized ? Texts.l("integration_connected") : ""
            description: Texts.l("integration_contacts_desc")
            buttonName: "contactsButton"
            buttonText: page.model.contactsAuthorized ? "" : Texts.l("diag_authorize")
            onButtonClicked: page.model.requestContactsAccess()
        }
    }
}
