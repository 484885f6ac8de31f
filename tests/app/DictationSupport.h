#pragma once

#include "dictation/CloudTranscription.h"
#include "FakeHttpServer.h"
#include "FakeNotificationServer.h"
#include "core/KeychainHelper.h"
#include "MemorySecretStore.h"
#include "core/Paths.h"
#include "core/ShortcutText.h"
#include "core/UserDataStore.h"
#include "core/UserDefaults.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <memory>

// The settings of a user who has chosen the direct paste, with a vocabulary
// that turns "wurld" into "world" and "euh" into a space. No rewriting, no
// language, no shortcut recorded yet; onboarding done, floating button hidden.
inline void useDictationSettings(UserDefaults &defaults)
{
    defaults.setValue(QStringLiteral("onboarding_completed"), true);
    defaults.setValue(QStringLiteral("fab_hidden"), true);
    defaults.setValue(QStringLiteral("has_chosen_paste_mode"), true);
    defaults.setValue(QStringLiteral("paste_mode_direct"), true);
    for (const char *key : {"agent_profile", "whisper_language", "post_processing_provider", "fab_agent_mode"})
        defaults.remove(QString::fromLatin1(key));
    defaults.remove(ShortcutText::kDefaultsPrefix + ShortcutText::kToggleRecording);
    defaults.remove(ShortcutText::kDefaultsPrefix + ShortcutText::kToggleAgentMode);

    const QJsonArray vocabulary{
        QJsonObject{{"id", "5E1F0000-0000-4000-8000-000000000001"}, {"detected", "wurld"}, {"correction", "world"}},
        QJsonObject{{"id", "5E1F0000-0000-4000-8000-000000000002"}, {"detected", "euh"}, {"correction", " "}},
    };
    // Read by the vocabulary store that the app's context makes at the first
    // dictation.
    defaults.setValue(UserDataStore::vocabularyKey, QJsonDocument(vocabulary).toJson(QJsonDocument::Compact));
}

inline // The recordings of either road in the recordings folder.
QStringList recordingsLeft()
{
    return QDir(Paths::recordingsDir()).entryList({QStringLiteral("*.wav")}, QDir::Files);
}

// The transcription service and the desktop's notifications, stood in for by
// fakes on the loopback and the test's session bus, and an OpenAI key kept
// in memory rather than in the keyring.
struct DictationServices
{
    DictationServices()
    {
        server.exportBaseUrl("TARNEL_OPENAI_URL");
        secrets->items.insert(QStringLiteral("openai_api_key"), QByteArrayLiteral("sk-test"));
    }

    // The transcription service answers every upload with `text`.
    void transcribeAs(const QString &text)
    {
        server.on(QStringLiteral("POST"), QString::fromLatin1(CloudTranscription::path),
                  FakeHttpServer::Response::json(QJsonObject{{"text", text}}));
    }

    QList<QPair<QString, QString>> posted() const
    {
        QList<QPair<QString, QString>> list;
        for (const FakeNotificationServer::Notification &n : notifications.notifications)
            list.append({n.summary, n.body});
        return list;
    }

    FakeHttpServer server;
    FakeNotificationServer notifications;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    // The keychain over `secrets` that the roads under test are given.
    KeychainHelper keychain{secrets};
};
