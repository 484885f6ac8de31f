#pragma once

#include <QString>

#include <QCoro/QCoroTask>

class CustomPromptStore;
class QNetworkAccessManager;
class UserDataStore;
class UserDefaults;

// Rewrites a dictated text according to a rewriting profile, on the language
// model of this computer. Decides whether a rewriting applies at all (the
// rewriting provider), which language the answer must be in, and the model's
// instructions: the profile's own, with the user's template variables filled
// in, or a built-in cleanup. Used on the main thread; keeps no state between
// calls.
class PostProcessingManager
{
public:
    PostProcessingManager() = delete;

    static inline const QString providerKey = QStringLiteral("post_processing_provider");

    // What a rewriting reads and goes through, all outliving its task: the
    // stored provider, the profiles, the template variables, and the network
    // the model is reached on.
    struct Sources
    {
        const UserDefaults &settings;
        const CustomPromptStore &prompts;
        const UserDataStore &userData;
        QNetworkAccessManager &network;
    };

    // The rewritten text, or `text` unchanged when no rewriting applies (the
    // key "dictation", the provider "none", no model on this computer). The
    // model's errors (LocalLanguageModelError) reach the caller unchanged.
    static QCoro::Task<QString> process(QString profileKey, QString text, Sources sources);

    // "none", "appleIntelligence", "openai" or "claude", matched exactly.
    static bool isKnownProvider(const QString &provider);

    // The "post_processing_provider" stored in `settings`; "none" when absent
    // or unknown.
    static QString globalProvider(const UserDefaults &settings);

    // The provider in force for a profile key: the profile's own override
    // when it is a known one, else the global one.
    static QString provider(const QString &profileKey, const CustomPromptStore &prompts,
                            const UserDefaults &settings);

    // "French", "English", ... for the text's dominant language, else
    // "the same language as the input".
    static QString responseLanguageName(const QString &text);

    // What the model is told: "Respond in <language>." and then the
    // profile's instructions with the variables filled in, or the built-in
    // cleanup when no profile has this key.
    static QString rewritingInstructions(const QString &profileKey, const QString &text,
                                         const CustomPromptStore &prompts, const UserDataStore &userData);
};
