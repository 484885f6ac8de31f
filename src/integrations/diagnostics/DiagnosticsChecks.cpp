/*
 * Implements the diagnostics probes. Permission checks answer at once; the network, keyring and
 * service checks are coroutines that await a probe and map its outcome to a CheckResult. run()
 * takes its DiagnosticsChecks by value, so that copy lives in the coroutine frame for the whole
 * check. Each result holds text looked up by key through L() and, where the user can act, a
 * labelled action. These actions capture only raw pointers to the shared services, never this.
 * Host resolution pairs a lookup with a timer through a small QObject that settles once.
 */
#include "integrations/diagnostics/DiagnosticsChecks.h"

#include "integrations/IntegrationsLog.h"
#include "platform/desktop/Launcher.h"
#include "core/Localization.h"
#include "integrations/notion/NotionAPI.h"
#include "integrations/oauth/NotionOAuth.h"
#include "core/OpenAIClient.h"
#include "integrations/diagnostics/OpenAIKeyChecker.h"
#include "platform/desktop/Permissions.h"
#include "integrations/oauth/SpotifyOAuth.h"
#include "integrations/oauth/TokenFunctionClient.h"

#include <QHostInfo>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <memory>

namespace {

// An Ok row has no message, label or action; the row map also hides the message for Ok.
CheckResult ok()
{
    return {CheckStatus::Ok, {}, {}, {}};
}

// The key is looked up when the result is made, so the text is in the language current at that
// moment.
CheckResult outcome(CheckStatus status, const char *messageKey)
{
    return {status, L(QString::fromLatin1(messageKey)), {}, {}};
}

// Sets both the label and the action; the runner shows a button only when both are present and the
// status is warning or error.
CheckResult withAction(CheckResult result, const char *labelKey, std::function<void()> action)
{
    result.actionLabel = L(QString::fromLatin1(labelKey));
    result.action = std::move(action);
    return result;
}

// The stored OpenAI key as the checks send it: unchanged, also when it is
// only spaces. Absent and empty both mean no key.
QCoro::Task<std::optional<QString>> storedKey(KeychainHelper &keychain)
{
    QCoro::Task<std::optional<QString>> reading = OpenAIClient::readKey(keychain);
    std::optional<QString> key = co_await std::move(reading);
    if (key && key->isEmpty())
        co_return std::nullopt;
    co_return key;
}

// Settles one resolution once: by the resolver's answer or by the time-out,
// whichever comes first.
class Resolution : public QObject
{
    Q_OBJECT
public:
    bool isSettled() const { return m_settled; }
    bool resolved() const { return m_resolved; }

    void settle(bool resolved)
    {
        // A second call is ignored, whether it is the resolver answering after the time-out or the
        // timer firing after the answer. So settled fires at most once, and resolved keeps the
        // first outcome.
        if (m_settled)
            return;
        m_settled = true;
        m_resolved = resolved;
        // Emitted synchronously, which is why resolves() checks isSettled before it waits.
        emit settled();
    }

signals:
    void settled();

private:
    bool m_settled = false;
    bool m_resolved = false;
};

} // namespace

// Only addresses are stored, so every copy of DiagnosticsChecks shares the same four objects.
DiagnosticsChecks::DiagnosticsChecks(Permissions &permissions, Launcher &launcher, QNetworkAccessManager &network,
                                     KeychainHelper &keychain)
    : m_permissions(&permissions)
    , m_launcher(&launcher)
    , m_network(&network)
    , m_keychain(&keychain)
{
}

void DiagnosticsChecks::systemLookup(const QString &host, QObject *context, std::function<void(bool)> done)
{
    // Qt resolves on a thread of its own; the answer comes back on the
    // context's thread, and not at all once the context is gone.
    QHostInfo::lookupHost(host, context, [done = std::move(done)](const QHostInfo &info) {
        // An answer with no error but no addresses still counts as not resolved.
        done(info.error() == QHostInfo::NoError && !info.addresses().isEmpty());
    });
}

// Example with a 5000 ms time-out: if the resolver answers true after 200 ms, settle(true) emits
// settled and the await resumes with true; the timer's later settle(false) does nothing. If the
// resolver never answers, the timer settles false at 5000 ms.
QCoro::Task<bool> DiagnosticsChecks::resolves(QString host, std::chrono::milliseconds timeout, HostLookup lookUp)
{
    // Owned by this frame. When the coroutine ends, the Resolution is deleted, its pending timer
    // goes with it, and a late resolver answer finds the QPointer null.
    auto resolution = std::make_unique<Resolution>();
    Resolution *watched = resolution.get();
    QTimer::singleShot(timeout, watched, [watched] { watched->settle(false); });
    lookUp(host, watched, [guard = QPointer<Resolution>(watched)](bool resolved) {
        if (guard)
            guard->settle(resolved);
    });
    // A lookUp that calls done synchronously has already settled. The signal would not come again,
    // so the await is skipped.
    if (!watched->isSettled())
        co_await qCoro(watched, &Resolution::settled);
    co_return watched->resolved();
}

// Synchronous checks return at once. Asynchronous ones are started in the switch and awaited once
// after it, while `checks` stays alive in this frame for them to use.
QCoro::Task<CheckResult> DiagnosticsChecks::run(DiagnosticsChecks checks, Check check)
{
    QCoro::Task<CheckResult> pending;
    switch (check) {
    case Check::Microphone:
        co_return checks.checkMicrophone();
    case Check::Accessibility:
        co_return checks.checkAccessibility();
    case Check::Spotify:
        pending = checks.checkSpotify();
        break;
    case Check::Calendar:
        co_return checks.checkCalendar();
    case Check::Contacts:
        co_return checks.checkContacts();
    case Check::Internet:
        pending = checks.checkInternet();
        break;
    case Check::Proxy:
        pending = checks.checkProxy();
        break;
    case Check::APIKey:
        pending = checks.checkAPIKey();
        break;
    case Check::TTS:
        pending = checks.checkTTS();
        break;
    case Check::Notion:
        pending = checks.checkNotion();
        break;
    }
    CheckResult result = co_await std::move(pending);
    co_return result;
}

QCoro::Task<CheckResult> DiagnosticsChecks::checkInternet() const
{
    // Only the host of the models endpoint is used; the path is discarded.
    const QString host = internetHost.isEmpty()
        ? OpenAIClient::url(QStringLiteral("/v1/models")).host()
        : internetHost;
    // Name resolution only: no connection is opened, so a host that resolves but refuses
    // connections still passes.
    QCoro::Task<bool> resolving = resolves(host, resolveWait, lookUp);
    const bool resolved = co_await std::move(resolving);
    qCInfo(lcIntegrations) << "Diagnostics: the API's host" << (resolved ? "resolves" : "does not resolve");
    co_return resolved ? ok() : outcome(CheckStatus::Error, "diag_no_internet");
}

CheckResult DiagnosticsChecks::checkMicrophone() const
{
    if (m_permissions->microphoneAuthorized())
        return ok();
    CheckResult result = outcome(CheckStatus::Error, "diag_micro_denied");
    // Without a sound settings application there is nowhere to send the user.
    if (m_permissions->canOpenPane(Permissions::Pane::Microphone)) {
        // The action captures the Permissions pointer rather than this, because the row keeps the
        // action after this copy of the checks is gone.
        Permissions *permissions = m_permissions;
        result = withAction(std::move(result), "diag_open_prefs",
                            [permissions] { permissions->openPane(Permissions::Pane::Microphone); });
    }
    return result;
}

CheckResult DiagnosticsChecks::checkAccessibility() const
{
    if (m_permissions->accessibilityTrusted())
        return ok();
    Permissions *permissions = m_permissions;
    // Unlike the microphone check, the button is offered without asking whether the pane can be
    // opened.
    return withAction(outcome(CheckStatus::Error, "diag_accessibility_denied"), "diag_open_prefs",
                      [permissions] { permissions->openPane(Permissions::Pane::Accessibility); });
}

QCoro::Task<CheckResult> DiagnosticsChecks::checkProxy() const
{
    // The reachability probe itself lives in TokenFunctionClient; here its yes or no becomes ok or
    // error.
    QCoro::Task<bool> probing = TokenFunctionClient::agentProxyReachable(*m_network, probeWait);
    const bool reachable = co_await std::move(probing);
    co_return reachable ? ok() : outcome(CheckStatus::Error, "diag_proxy_down");
}

QCoro::Task<CheckResult> DiagnosticsChecks::checkAPIKey() const
{
    // Taken before the keyring is asked.
    Launcher *launcher = m_launcher;
    QNetworkAccessManager *network = m_network;
    QCoro::Task<std::optional<QString>> reading = storedKey(*m_keychain);
    const std::optional<QString> key = co_await std::move(reading);
    // A missing key is an error here, but only a warning in the speech check.
    if (!key)
        co_return outcome(CheckStatus::Error, "diag_no_api_key");
    QCoro::Task<OpenAIKeyChecker::ModelsResult> checking = OpenAIKeyChecker::checkModels(*network, *key, probeWait);
    const OpenAIKeyChecker::ModelsResult answer = co_await std::move(checking);
    // With no HTTP status read, the problem is the network, not the key, so it is a warning.
    if (answer.failedInTransport || answer.status == 0)
        co_return outcome(CheckStatus::Warning, "diag_api_unreachable");
    if (answer.status == 200)
        co_return ok();
    // Only 401 marks the key itself as bad.
    if (answer.status == 401)
        co_return outcome(CheckStatus::Error, "diag_api_key_invalid");
    if (answer.status == 429) {
        // The action uses the launcher pointer copied at the start, not a member, so the button
        // still works after this object is gone.
        co_return withAction(outcome(CheckStatus::Warning, "diag_api_quota"), "diag_check_openai",
                             [launcher] { launcher->openUrl(QUrl(QString::fromLatin1(usagePage))); });
    }
    // Any other answer says nothing good about the key: a server error is
    // no reason to show it green.
    co_return CheckResult{CheckStatus::Warning, OpenAIKeyChecker::serviceErrorText(answer.status), {}, {}};
}

QCoro::Task<CheckResult> DiagnosticsChecks::checkTTS() const
{
    // Taken before the keyring is asked.
    QNetworkAccessManager *network = m_network;
    QCoro::Task<std::optional<QString>> reading = storedKey(*m_keychain);
    const std::optional<QString> key = co_await std::move(reading);
    if (!key)
        co_return outcome(CheckStatus::Warning, "diag_tts_no_key");
    // A speech failure is only a warning, and its message key names a fallback.
    QCoro::Task<bool> speaking = OpenAIKeyChecker::speechWorks(*network, *key, probeWait);
    const bool works = co_await std::move(speaking);
    co_return works ? ok() : outcome(CheckStatus::Warning, "diag_tts_fallback");
}

QCoro::Task<CheckResult> DiagnosticsChecks::checkSpotify() const
{
    // No token is Skipped, not an error, so the runner leaves this row out of the tested count.
    QCoro::Task<bool> reading = hasSpotifyToken(*m_keychain);
    const bool stored = co_await std::move(reading);
    co_return stored ? ok() : outcome(CheckStatus::Skipped, "diag_not_configured");
}

CheckResult DiagnosticsChecks::checkCalendar() const
{
    // Three cases: granted is ok, not yet asked is a warning with an authorise button, and any
    // other status is an error that points at the settings pane.
    const int status = m_permissions->calendarStatus();
    if (status == Permissions::granted)
        return ok();
    Permissions *permissions = m_permissions;
    if (status == Permissions::notDetermined) {
        return withAction(outcome(CheckStatus::Warning, "diag_not_configured"), "diag_authorize", [permissions] {
            // The request is started and its task dropped at once; when the consent changes, the
            // runner's consentChanged connection rechecks the row.
            QCoro::Task<int> asking = permissions->requestCalendarAccess();
            Q_UNUSED(asking);
        });
    }
    return withAction(outcome(CheckStatus::Error, "diag_calendar_denied"), "diag_open_prefs",
                      [permissions] { permissions->openPane(Permissions::Pane::Calendars); });
}

CheckResult DiagnosticsChecks::checkContacts() const
{
    // Same three cases as the calendar check, for the contacts consent.
    const int status = m_permissions->contactsStatus();
    if (status == Permissions::granted)
        return ok();
    Permissions *permissions = m_permissions;
    if (status == Permissions::notDetermined) {
        return withAction(outcome(CheckStatus::Warning, "diag_not_configured"), "diag_authorize", [permissions] {
            QCoro::Task<int> asking = permissions->requestContactsAccess();
            Q_UNUSED(asking);
        });
    }
    return withAction(outcome(CheckStatus::Error, "diag_contacts_denied"), "diag_open_prefs",
                      [permissions] { permissions->openPane(Permissions::Pane::Contacts); });
}

QCoro::Task<CheckResult> DiagnosticsChecks::checkNotion() const
{
    // Taken before the keyring is asked.
    QNetworkAccessManager *network = m_network;
    KeychainHelper *keychain = m_keychain;
    // Without a stored token the row is Skipped and no request is sent.
    QCoro::Task<bool> reading = hasNotionToken(*keychain);
    if (!co_await std::move(reading))
        co_return outcome(CheckStatus::Skipped, "diag_not_configured");
    // Lives in this frame as long as its request does.
    NotionAPI api(*network, NotionAPI::requestTimeout, nullptr, nullptr, keychain);
    try {
        // Any search that completes counts as ok; its returned text is not examined.
        QCoro::Task<QString> searching = api.search(QString(), 1, std::nullopt);
        co_await std::move(searching);
        co_return ok();
    } catch (const std::exception &error) {
        qCInfo(lcIntegrations) << "Diagnostics: the Notion search failed:" << error.what();
    }
    co_return outcome(CheckStatus::Error, "diag_notion_expired");
}

#include "DiagnosticsChecks.moc"
