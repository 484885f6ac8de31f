#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

class KeychainHelper;
class Launcher;
class Permissions;
class QNetworkAccessManager;

namespace Diagnostics {
Q_NAMESPACE

// A row's state: pending until its check answers; the checks themselves
// answer ok, warning, error or skipped. Nothing sets checking: the page has
// a look for it all the same.
enum class CheckStatus { Pending, Checking, Ok, Warning, Error, Skipped };
Q_ENUM_NS(CheckStatus)

} // namespace Diagnostics

using CheckStatus = Diagnostics::CheckStatus;

// What one check found, as its row shows it. The row offers the action only
// with a label; `actionLabel` without `action` shows no button.
struct CheckResult
{
    CheckStatus status = CheckStatus::Pending;
    QString message; // empty for ok
    QString actionLabel;
    std::function<void()> action;
};

// The checks of the diagnostics page: each tests one thing Tarnel needs,
// changes no setting and never fails; every problem is a result. A copy of
// this object travels with each running check, so a check outlives the page
// that started it without touching anything the page owned.
class DiagnosticsChecks
{
public:
    enum class Check { Internet, Microphone, Accessibility, Proxy, APIKey, TTS, Spotify, Calendar, Contacts, Notion };

    // The backend, key and speech probes wait this long for their answer;
    // the host name gets as long to resolve.
    static constexpr std::chrono::milliseconds probeTimeout{5000};
    static constexpr std::chrono::milliseconds resolveTimeout{5000};
    static constexpr const char *usagePage = "https://platform.openai.com/usage";

    // Starts resolving `host` and calls `done` with whether it gave any
    // address, at most once, and never after `context` is gone.
    using HostLookup = std::function<void(const QString &host, QObject *context, std::function<void(bool)> done)>;
    // The system resolver, off the main thread.
    static void systemLookup(const QString &host, QObject *context, std::function<void(bool)> done);

    // The application's consents, browser and keychain, and the network
    // access the probes are sent on; all four outlive every running check.
    DiagnosticsChecks(Permissions &permissions, Launcher &launcher, QNetworkAccessManager &network,
                      KeychainHelper &keychain);

    // The host the connection check resolves: the OpenAI API's, unless set.
    QString internetHost;
    HostLookup lookUp = systemLookup;
    std::chrono::milliseconds probeWait = probeTimeout;
    std::chrono::milliseconds resolveWait = resolveTimeout;

    // The consents the calendar and contacts checks read.
    Permissions *permissions() const { return m_permissions; }

    // Runs one check on a copy of `checks`.
    static QCoro::Task<CheckResult> run(DiagnosticsChecks checks, Check check);

    QCoro::Task<CheckResult> checkInternet() const;
    CheckResult checkMicrophone() const;
    CheckResult checkAccessibility() const;
    QCoro::Task<CheckResult> checkProxy() const;
    QCoro::Task<CheckResult> checkAPIKey() const;
    QCoro::Task<CheckResult> checkTTS() const;
    QCoro::Task<CheckResult> checkSpotify() const;
    CheckResult checkCalendar() const;
    CheckResult checkContacts() const;
    QCoro::Task<CheckResult> checkNotion() const;

    // Whether `host` resolves within `timeout` through `lookUp`; a resolver
    // that never answers counts as no answer once the time is up.
    static QCoro::Task<bool> resolves(QString host, std::chrono::milliseconds timeout, HostLookup lookUp);

private:
    Permissions *m_permissions;
    Launcher *m_launcher;
    QNetworkAccessManager *m_network;
    KeychainHelper *m_keychain;
};
