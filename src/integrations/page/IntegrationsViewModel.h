#pragma once

#include "integrations/oauth/GoogleOAuth.h"
#include "integrations/oauth/NotionOAuth.h"
#include "integrations/oauth/SpotifyOAuth.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>

class Permissions;
class QNetworkAccessManager;

// The state behind the integrations page: the Notion, Spotify and Google
// connections (the shared OAuth objects, which outlive the page), Notion's
// pasted internal token and its test search, and the calendar and address
// book consents. After every connect or disconnect made here the agent's
// tools are registered again. The two consents are read when the page is
// made and again whenever one is answered, here or elsewhere.
class IntegrationsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its page's owner with the services it uses")

    Q_PROPERTY(NotionOAuth *notion READ notion CONSTANT)
    Q_PROPERTY(SpotifyOAuth *spotify READ spotify CONSTANT)
    Q_PROPERTY(GoogleOAuth *google READ google CONSTANT)
    // The manual token field's text.
    Q_PROPERTY(QString notionToken READ notionToken WRITE setNotionToken NOTIFY notionTokenChanged)
    // The result line of the last manual token test; empty when none.
    Q_PROPERTY(QString notionStatus READ notionStatus NOTIFY notionStatusChanged)
    // Whether that line reports a success (shown green) or a failure (red).
    Q_PROPERTY(bool notionStatusIsSuccess READ notionStatusIsSuccess NOTIFY notionStatusChanged)
    Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY isConnectingChanged)
    Q_PROPERTY(bool useManualToken READ useManualToken NOTIFY useManualTokenChanged)
    Q_PROPERTY(bool canConnectManualToken READ canConnectManualToken NOTIFY canConnectManualTokenChanged)
    Q_PROPERTY(QString manualTokenPlaceholder READ manualTokenPlaceholder CONSTANT)
    // The Google card's description (the page is made anew when the
    // language changes).
    Q_PROPERTY(QString googleDescription READ googleDescription CONSTANT)
    // The Notion and Google cards' badges: the account's name (the Notion
    // workspace, the Google address) when it is known, "connected" when it
    // is not, empty while the service is not connected.
    Q_PROPERTY(QString notionBadge READ notionBadge NOTIFY notionBadgeChanged)
    Q_PROPERTY(QString googleBadge READ googleBadge NOTIFY googleBadgeChanged)
    Q_PROPERTY(bool calendarAuthorized READ calendarAuthorized NOTIFY calendarAuthorizedChanged)
    Q_PROPERTY(bool contactsAuthorized READ contactsAuthorized NOTIFY contactsAuthorizedChanged)

public:
    // A pasted Notion token is tested on `network`, within `notionTimeout`.
    IntegrationsViewModel(NotionOAuth &notion, SpotifyOAuth &spotify, GoogleOAuth &google, Permissions &permissions,
                         QNetworkAccessManager &network, std::chrono::milliseconds notionTimeout,
                         QObject *parent = nullptr);

    NotionOAuth *notion() const { return m_notion; }
    SpotifyOAuth *spotify() const { return m_spotify; }
    GoogleOAuth *google() const { return m_google; }

    QString notionToken() const { return m_notionToken; }
    void setNotionToken(const QString &token);
    QString notionStatus() const { return m_notionStatus; }
    bool notionStatusIsSuccess() const { return m_notionStatusIsSuccess; }
    bool isConnecting() const { return m_isConnecting; }
    bool useManualToken() const { return m_useManualToken; }
    // The field holds something (spaces count) and no test runs.
    bool canConnectManualToken() const;
    static QString manualTokenPlaceholder();
    static QString googleDescription();
    QString notionBadge() const;
    QString googleBadge() const;
    bool calendarAuthorized() const { return m_calendarAuthorized; }
    bool contactsAuthorized() const { return m_contactsAuthorized; }

    Q_INVOKABLE void connectNotion();
    Q_INVOKABLE void disconnectNotion();
    Q_INVOKABLE void toggleManualToken();
    // Stores the trimmed token and keeps it only when one search with it
    // succeeds; the returned task ends with the test (for tests).
    Q_INVOKABLE void connectManualToken();
    QCoro::Task<> connectManualTokenTask();

    Q_INVOKABLE void connectSpotify();
    Q_INVOKABLE void disconnectSpotify();
    Q_INVOKABLE void connectGoogle();

    Q_INVOKABLE void requestCalendarAccess();
    Q_INVOKABLE void requestContactsAccess();
    QCoro::Task<> requestCalendarAccessTask();
    QCoro::Task<> requestContactsAccessTask();

signals:
    void notionTokenChanged();
    void notionStatusChanged();
    void isConnectingChanged();
    void useManualTokenChanged();
    void canConnectManualTokenChanged();
    void notionBadgeChanged();
    void googleBadgeChanged();
    void calendarAuthorizedChanged();
    void contactsAuthorizedChanged();

private:
    void setNotionStatus(const QString &status, bool success);
    void setConnecting(bool connecting);
    void setCalendarAuthorized(bool authorized);
    void setContactsAuthorized(bool authorized);

    NotionOAuth *m_notion;
    SpotifyOAuth *m_spotify;
    GoogleOAuth *m_google;
    Permissions *m_permissions;
    QNetworkAccessManager *m_network;
    std::chrono::milliseconds m_notionTimeout;

    QString m_notionToken;
    QString m_notionStatus;
    bool m_notionStatusIsSuccess = false;
    bool m_isConnecting = false;
    bool m_useManualToken = false;
    bool m_calendarAuthorized = false;
    bool m_contactsAuthorized = false;
};
