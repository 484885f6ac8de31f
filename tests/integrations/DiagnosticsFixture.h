#pragma once

#include "integrations/diagnostics/DiagnosticsChecks.h"
#include "FakeHttpServer.h"
#include "FakePermissions.h"
#include "IntegrationsFixture.h"
#include "core/KeychainHelper.h"
#include "MemorySecretStore.h"

#include <chrono>
#include <memory>

// The checks' world: OpenAI, the backend and Notion played by one local
// server reached through a network access of its own, secrets in memory,
// settings in a file of their own, consents and panes faked, the browser
// only written down, and a host name that resolves at once.
class DiagnosticsFixture
{
public:
    FakeHttpServer server;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    KeychainHelper keychain{secrets};
    FakePermissions permissions;
    RecordingLauncher browser;
    QNetworkAccessManager network;
    QTemporaryDir folder;
    UserDefaults settings{folder.filePath(QStringLiteral("Tarnel.conf"))};

    DiagnosticsFixture()
    {
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        server.exportBaseUrl("TARNEL_BACKEND_URL");
        server.exportBaseUrl("TARNEL_NOTION_URL");
    }

    void store(const char *account, const QByteArray &value) { secrets->items.insert(QLatin1String(account), value); }

    DiagnosticsChecks checks(std::chrono::milliseconds probeWait = std::chrono::seconds(5))
    {
        DiagnosticsChecks checks(permissions, browser, network, keychain);
        checks.probeWait = probeWait;
        checks.internetHost = QStringLiteral("api.example.test");
        checks.lookUp = [](const QString &, QObject *, std::function<void(bool)> done) { done(true); };
        return checks;
    }

    // What the last action did, in a word.
    QString effects() const
    {
        QStringList done;
        for (Permissions::Pane pane : permissions.openedPanes)
            done << QStringLiteral("pane:%1").arg(int(pane));
        if (permissions.calendarRequests)
            done << QStringLiteral("ask:calendar");
        if (permissions.contactsRequests)
            done << QStringLiteral("ask:contacts");
        for (const QUrl &url : browser.opened)
            done << url.toString();
        return done.join(QLatin1Char(' '));
    }
};
