#pragma once

#include <QString>

#include <QCoro/QCoroTask>

class CustomPromptStore;
class UserDataStore;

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

    // The rewritten text, or `text` unchanged when no rewriting applies (the
    // key "dictation", the provider "none", no model on this computer). The
    // model's errors (LocalLanguageModelError) reach the caller unchanged.
    // The profiles and the template variables are those of `prompts` and
    // `userData`, which outlive the task.
    static QCoro::Task<QString> process(QString profileKey, QString text, const CustomPromptStore &prompts,
                                        const UserDataStore &userData);

    // "none", "appleIntelligence", "openai" or "claude", matched exactly.
    static bool isKnownProvider(const QString &provider);

    // The stored "post_processing_provider"; "none" when absent or unknown.
    static QString globalProvider();

    // The provider in force for a profile key: the profile's own override
    // when it is a known one, else the global one.
    static QString provider(const QString &profileKey, const CustomPromptStore &prompts);

    // "French", "English", ... for the text's dominant language, else
    // "the same language as the input".
    static QString responseLanguageName(const QString &text);

    // What the model is told: "Respond in <language>." and then the
    // profile's instructions with the variables filled in, or the built-in
    // cleanup when no profile has this key.
    static QString rewritingInstructions(const QString &profileKey, const QString &text,
                                         const CustomPromptStore &prompts, const UserDataStore &userData);
};
