/*
 * Backs the integrations page by passing its actions to the shared Notion, Spotify and Google
 * connection objects and to `Permissions`, and by keeping page-only state: the manual token field,
 * its test status and the two consent flags. The pasted token path runs as a coroutine: it stores
 * the token in the keyring, makes one Notion search with it, and on failure removes it again. The
 * badge signals and the consent refresh are wired in the constructor. Every coroutine guards later
 * writes with a `QPointer`, so a page destroyed mid-await is never touched.
 */
#include "integrations/page/IntegrationsViewModel.h"

#include "integrations/page/AppPermissions.h"
#include "integrations/IntegrationsLog.h"
#include "core/KeychainHelper.h"
#include "core/Localization.h"
#include "integrations/notion/NotionAPI.h"
#include "platform/desktop/Permissions.h"
#include "core/TarnelError.h"

#include <QPointer>

namespace {

const QString kNotionAccount = QStringLiteral("notion_access_token");

// Worked cases: not connected gives an empty badge; connected with an empty account gives the
// localized "integration_connected" text; connected with "Team" gives "Team".
QString connectedBadge(const OAuthState &service, const QString &account)
{
    if (!service.isConnected())
        return QString();
    return account.isEmpty() ? L(QStringLiteral("integration_connected")) : account;
}

} // namespace

IntegrationsViewModel::IntegrationsViewModel(NotionOAuth &notion, SpotifyOAuth &spotify, GoogleOAuth &google,
                                           Permissions &permissions, QNetworkAccessManager &network,
                                           std::chrono::milliseconds notionTimeout, QObject *parent)
    : QObject(parent)
    , m_notion(&notion)
    , m_spotify(&spotify)
    , m_google(&google)
    , m_permissions(&permissions)
    , m_network(&network)
    , m_notionTimeout(notionTimeout)
    , m_calendarAuthorized(permissions.calendarStatus() == Permissions::granted)
    , m_contactsAuthorized(permissions.contactsStatus() == Permissions::granted)
{
    connect(m_notion, &OAuthState::isConnectedChanged, this, &IntegrationsViewModel::notionBadgeChanged);
    connect(m_notion, &NotionOAuth::workspaceNameChanged, this, &IntegrationsViewModel::notionBadgeChanged);
    connect(m_google, &OAuthState::isConnectedChanged, this, &IntegrationsViewModel::googleBadgeChanged);
    connect(m_google, &GoogleOAuth::emailChanged, this, &IntegrationsViewModel::googleBadgeChanged);
    // Only the calendar is told apart: any other consent value re-reads the contacts status, so
    // both flags follow answers given outside this page too.
    connect(m_permissions, &Permissions::consentChanged, this, [this](Permissions::Consent consent) {
        if (consent == Permissions::Consent::Calendar)
            setCalendarAuthorized(m_permissions->calendarStatus() == Permissions::granted);
        else
            setContactsAuthorized(m_permissions->contactsStatus() == Permissions::granted);
    });
}

void IntegrationsViewModel::setNotionToken(const QString &token)
{
    if (token == m_notionToken)
        return;
    // The enabled state is sampled before and after so its signal fires only on a flip. For
    // example, going from "" to "x" while no test runs takes it from false to true.
    const bool could = canConnectManualToken();
    m_notionToken = token;
    emit notionTokenChanged();
    if (could != canConnectManualToken())
        emit canConnectManualTokenChanged();
}

bool IntegrationsViewModel::canConnectManualToken() const
{
    return !m_notionToken.isEmpty() && !m_isConnecting;
}

QString IntegrationsViewModel::manualTokenPlaceholder()
{
    // Shows the first known internal token prefix followed by "...".
    return QString::fromLatin1(notionInternalTokenPrefixes[0]) + QStringLiteral("...");
}

QString IntegrationsViewModel::googleDescription()
{
    return L(QStringLiteral("integrations_google_description"));
}

QString IntegrationsViewModel::notionBadge() const
{
    return connectedBadge(*m_notion, m_notion->workspaceName());
}

QString IntegrationsViewModel::googleBadge() const
{
    return connectedBadge(*m_google, m_google->email());
}

void IntegrationsViewModel::connectNotion()
{
    m_notion->startAuthorization();
}

void IntegrationsViewModel::disconnectNotion()
{
    // The connection re-registers the agent's tools itself.
    m_notion->disconnectAccount();
    // Clears the field and the result line so no stale token or status stays on the page after
    // disconnecting.
    setNotionToken(QString());
    setNotionStatus(QString(), false);
}

void IntegrationsViewModel::toggleManualToken()
{
    m_useManualToken = !m_useManualToken;
    emit useManualTokenChanged();
    // Switching between OAuth and manual entry also drops any error the Notion connection still
    // shows.
    m_notion->clearError();
}

void IntegrationsViewModel::connectManualToken()
{
    // The coroutine starts at once; this call does not wait for it to end.
    QCoro::Task<> testing = connectManualTokenTask();
    Q_UNUSED(testing);
}

QCoro::Task<> IntegrationsViewModel::connectManualTokenTask()
{
    // Trimming happens only here, so a field of spaces enables the button (see
    // `canConnectManualToken`) yet makes this return without doing anything.
    const QString token = m_notionToken.trimmed();
    if (token.isEmpty() || m_isConnecting)
        co_return;
    setConnecting(true);
    setNotionStatus(QString(), false);
    // The page may close while the keyring or the search answers; the
    // connection's state is the application's and is settled all the same.
    QPointer<IntegrationsViewModel> page = this;
    // Everything used after the first await is copied into locals first, because `this` may be
    // gone by then. Only the `page` guarded branches touch members.
    QPointer<NotionOAuth> notion = m_notion;
    KeychainHelper *keychain = &m_notion->keychain();
    const auto timeout = m_notionTimeout;
    QNetworkAccessManager *network = m_network;
    QCoro::Task<bool> saving = keychain->saveAsync(kNotionAccount, token);
    const bool saved = co_await std::move(saving);
    if (!saved) {
        // A token of an earlier attempt may still be stored: testing now
        // would test that one.
        if (page) {
            setNotionStatus(L(QStringLiteral("integrations_notion_token_not_stored")),
                            false);
            setConnecting(false);
        }
        co_return;
    }

    // The API object reads the token from the same keyring entry just written, so this search
    // tests exactly the pasted text. It limits the search to one result.
    NotionAPI api(*network, timeout, notion.data(), nullptr, keychain);
    QString failure;
    try {
        QCoro::Task<QString> searching = api.search(QString(), 1, std::nullopt);
        co_await std::move(searching);
    } catch (const TarnelError &error) {
        failure = error.description();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }

    // `failure` stays null unless one of the catches set it, so a null value marks a successful
    // search.
    if (failure.isNull()) {
        qCInfo(lcIntegrations) << "Notion: the pasted token passed its test search";
        if (notion)
            notion->setConnected(true);
    } else {
        qCInfo(lcIntegrations) << "Notion: the pasted token failed its test search";
        // A rejected token is removed from the keyring, even if the page has closed.
        QCoro::Task<bool> removing = keychain->removeAsync(kNotionAccount);
        co_await std::move(removing);
    }
    if (!page)
        co_return;
    // Success shows "OK" in the success colour; a failure shows the error's own text in the
    // failure colour.
    setNotionStatus(failure.isNull() ? QStringLiteral("OK") : failure, failure.isNull());
    setConnecting(false);
}

void IntegrationsViewModel::connectSpotify()
{
    m_spotify->startAuthorization();
}

void IntegrationsViewModel::disconnectSpotify()
{
    // Stored tokens are forgotten before the state flips to disconnected, so nothing sees
    // "disconnected" while the tokens are still stored.
    m_spotify->forgetStoredTokens();
    m_spotify->setConnected(false);
}

void IntegrationsViewModel::connectGoogle()
{
    m_google->startAuthorization();
}

void IntegrationsViewModel::requestCalendarAccess()
{
    QCoro::Task<> asking = requestCalendarAccessTask();
    Q_UNUSED(asking);
}

void IntegrationsViewModel::requestContactsAccess()
{
    QCoro::Task<> asking = requestContactsAccessTask();
    Q_UNUSED(asking);
}

QCoro::Task<> IntegrationsViewModel::requestCalendarAccessTask()
{
    // Guards the write below in case the page is destroyed while the system consent prompt is
    // open.
    QPointer<IntegrationsViewModel> page = this;
    QCoro::Task<int> asking = m_permissions->requestCalendarAccess();
    const int status = co_await std::move(asking);
    if (page)
        setCalendarAuthorized(status == Permissions::granted);
}

QCoro::Task<> IntegrationsViewModel::requestContactsAccessTask()
{
    QPointer<IntegrationsViewModel> page = this;
    QCoro::Task<int> asking = m_permissions->requestContactsAccess();
    const int status = co_await std::move(asking);
    if (page)
        setContactsAuthorized(status == Permissions::granted);
}

void IntegrationsViewModel::setNotionStatus(const QString &status, bool success)
{
    // Both properties share one change signal, so it is emitted once only if either one differs.
    if (status == m_notionStatus && success == m_notionStatusIsSuccess)
        return;
    m_notionStatus = status;
    m_notionStatusIsSuccess = success;
    emit notionStatusChanged();
}

void IntegrationsViewModel::setConnecting(bool connecting)
{
    if (connecting == m_isConnecting)
        return;
    // Same before-and-after check as in `setNotionToken`, since a running test disables the
    // connect button.
    const bool could = canConnectManualToken();
    m_isConnecting = connecting;
    emit isConnectingChanged();
    if (could != canConnectManualToken())
        emit canConnectManualTokenChanged();
}

void IntegrationsViewModel::setCalendarAuthorized(bool authorized)
{
    if (authorized == m_calendarAuthorized)
        return;
    m_calendarAuthorized = authorized;
    emit calendarAuthorizedChanged();
}

void IntegrationsViewModel::setContactsAuthorized(bool authorized)
{
    if (authorized == m_contactsAuthorized)
        return;
    m_contactsAuthorized = authorized;
    emit contactsAuthorizedChanged();
}
